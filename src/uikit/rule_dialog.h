#pragma once

#include <QDialog>
#include <QString>

class QWidget;

namespace kestrine {

// The text a rule dialog shows: the description, or "No description available." when it is
// empty, with curly quotes made straight.
[[nodiscard]] QString ruleDialogText(const QString &description);
// The text as rich text: runs with a style of their own are bold or italic at the given size.
[[nodiscard]] QString ruleDialogHtml(const QString &text, double runFontSize);

// Shows a rule's description under its title, with one "Close" action; a click outside closes
// it too.
class RuleDialog final : public QDialog
{
public:
    RuleDialog(const QString &description, const QString &title, QWidget *parent);

    [[nodiscard]] QString bodyHtml() const { return _html; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString _html;
};

class UIUtils final
{
public:
    UIUtils() = delete;

    // Opens a RuleDialog over the context's window; it deletes itself when closed.
    static RuleDialog *showRuleDialog(QWidget *context, const QString &description,
                                      const QString &title);
};

} // namespace kestrine
