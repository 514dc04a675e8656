#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <vector>

class QListWidget;
class QPushButton;

namespace kestrine {

// One firing weapon of the sheet: its occurrence key and the name shown.
struct MathhammerFiringOrderEntry final
{
    QString key;
    QString label;
};

// "Firing order": the firing weapons in their present order, numbered, dragged into a new one.
// Answers the keys in the shown order after a move ("Done"), an empty list ("Automatic", only
// while the order is manual) or nothing.
class MathhammerFiringOrderSheet final : public QDialog
{
public:
    MathhammerFiringOrderSheet(bool manual, std::vector<MathhammerFiringOrderEntry> entries, QWidget *parent = nullptr);

    [[nodiscard]] const std::optional<QStringList> &answer() const { return _answer; }
    [[nodiscard]] QListWidget *list() const { return _list; }
    [[nodiscard]] QPushButton *automaticButton() const { return _automatic; }
    [[nodiscard]] QPushButton *doneButton() const { return _done; }
    // Takes the row out and puts it at the new position, counted after the row was taken out.
    void moveRow(int from, int to);
    // The keys in the shown order.
    [[nodiscard]] QStringList keys() const;

private:
    void renumber();

    std::optional<QStringList> _answer;
    bool _moved = false;
    QListWidget *_list;
    QPushButton *_automatic = nullptr;
    QPushButton *_done;
};

// Shows the sheet over the context's window and gives its answer; nothing when dismissed.
QCoro::Task<std::optional<QStringList>> showMathhammerFiringOrderSheet(QWidget *context, bool manual,
                                                                      std::vector<MathhammerFiringOrderEntry> entries);

} // namespace kestrine
