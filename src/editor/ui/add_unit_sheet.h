#pragma once

#include "editor/roster_categories.h"

#include <QDialog>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace kestrine {

// The units of one force to add: searchable by name, sortable, each row showing its category,
// points and why it cannot be added. A row's plus adds a unit and keeps the sheet open; a tap on
// the row adds one and closes it.
class AddUnitSheet final : public QDialog
{
    Q_OBJECT

public:
    using AddAction = std::function<void(const AddUnitCandidate &)>;
    using BlockedReason = std::function<std::optional<QString>(const AddUnitCandidate &)>;

    AddUnitSheet(const QString &title, std::vector<AddUnitCandidate> candidates, AddAction onAdd, BlockedReason blockedReason,
                 QWidget *parent = nullptr);

    // The candidates listed now, in their order.
    [[nodiscard]] const std::vector<AddUnitCandidate> &listed() const { return _listed; }
    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QComboBox *sortBox() const { return _sort; }
    // Adds the listed candidate named so, as the row's plus does.
    bool addNamed(const QString &name);
    // Docked in the companion pane: a tap on a row adds without closing.
    void setDocked(bool docked) { _docked = docked; }
    // As the sheet of one category: rows show "Cost: <n> pts" or the blocked reason, not the category.
    void setCategorySheet(bool categorySheet);
    // A tile after the candidates that closes the sheet and runs the action.
    void addExtraTile(const QString &title, const QString &subtitle, std::function<void()> action);

private:
    void rebuild();

    std::vector<AddUnitCandidate> _candidates;
    std::vector<AddUnitCandidate> _listed;
    AddAction _onAdd;
    BlockedReason _blockedReason;
    QSet<QString> _justAdded;
    bool _docked = false;
    bool _categorySheet = false;
    QLineEdit *_search = nullptr;
    QComboBox *_sort = nullptr;
    QLabel *_count = nullptr;
    QVBoxLayout *_rows = nullptr;
    QVBoxLayout *_extras = nullptr;
};

} // namespace kestrine
