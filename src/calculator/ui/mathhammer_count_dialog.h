#pragma once

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace kestrine {

// "How many": a count stepped between 0 and a maximum, with Reset (-1), Cancel (none) and Save.
class MathhammerCountDialog final : public QDialog
{
public:
    MathhammerCountDialog(int current, int normal, const QString &subtitle, const QString &title, int max,
                          QWidget *parent = nullptr);

    [[nodiscard]] int value() const { return _value; }
    // The answer once closed: the value saved, -1 for Reset, none for Cancel or dismissal.
    [[nodiscard]] std::optional<int> answer() const { return _answer; }
    [[nodiscard]] QToolButton *minusButton() const { return _minus; }
    [[nodiscard]] QToolButton *plusButton() const { return _plus; }

private:
    void step(int delta);
    void refresh();
    void finishWith(std::optional<int> answer);

    int _value;
    int _max;
    std::optional<int> _answer;
    QLabel *_shown;
    QToolButton *_minus;
    QToolButton *_plus;
};

// Opens the count dialog over the context's window and gives its answer; none also when the
// window went away.
QCoro::Task<std::optional<int>> showMathhammerCountDialog(QWidget *context, int current, int normal, QString subtitle,
                                                          QString title, int max = 99);

} // namespace kestrine
