#pragma once

#include <QKeyCombination>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace kestrine {

// Ctrl+key, with Shift, Alt and Meta not held.
[[nodiscard]] QKeyCombination appShortcut(Qt::Key key);
// Alt+Left.
[[nodiscard]] QKeyCombination appBackShortcut();
// Whether the key press is the combination; Num Lock (the keypad flag) is ignored and repeats
// count.
[[nodiscard]] bool matchesShortcut(const QKeyEvent &event, QKeyCombination combination);

// A focus scope around its content: it takes focus when shown (unless focus is already inside),
// and every key press that no focused descendant handled reaches the handler, which answers
// whether it handled it.
class AppShortcutScope final : public QWidget
{
public:
    using Handler = std::function<bool(const QKeyEvent &)>;

    explicit AppShortcutScope(Handler handler, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Handler _handler;
};

// One line of the controls help.
struct Hint
{
    QString action;
    QString keys;
};

struct HintSection
{
    QList<Hint> hints;
    QString title;
};

// "Ctrl+" followed by the key text.
[[nodiscard]] QString shortcutText(const QString &key);
[[nodiscard]] QList<Hint> keyboardHints(bool wide);
[[nodiscard]] QList<Hint> mouseHints();
[[nodiscard]] QList<Hint> gestureHints(bool mouse = false);
// The sections of the controls help: "Keyboard", on wide windows "Side panels", then "Mouse".
[[nodiscard]] QList<HintSection> controlsHelpSections(bool wide);

} // namespace kestrine
