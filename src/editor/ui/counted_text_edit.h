#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace kestrine {

// A multi-line text field with a length limit and a "<n>/<limit>" counter below it; typing or
// pasting past the limit is cut at the limit.
class CountedTextEdit final : public QWidget
{
public:
    CountedTextEdit(const QString &text, int maxLength, int visibleLines, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const;
    [[nodiscard]] QPlainTextEdit *editor() const { return _editor; }
    [[nodiscard]] QLabel *counter() const { return _counter; }

private:
    void enforceLimit();

    QPlainTextEdit *_editor = nullptr;
    QLabel *_counter = nullptr;
    int _maxLength;
};

} // namespace kestrine
