#pragma once

#include "editor/hobby_collection_service.h"
#include "editor/roster_categories.h"

#include <QDialog>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace kestrine {

// The content width of a category's sheet in a window that wide: 16 units of inset on each side
// (8 below 400 wide), at most 500 from 400 wide on.
[[nodiscard]] int categorySheetWidth(int windowWidth);

// The units of one force to add: searchable by name, filterable by points and by spare hobby
// models, sortable, each row showing its category, points and why it cannot be added. A row's
// plus adds a unit and keeps the sheet open; a tap on the row adds one and closes it.
class AddUnitSheet final : public QDialog
{
    Q_OBJECT

public:
    using AddAction = std::function<void(const AddUnitCandidate &)>;
    using BlockedReason = std::function<std::optional<QString>(const AddUnitCandidate &)>;
    using ReferenceAction = std::function<void(const AddUnitCandidate &)>;
    using PointsLeft = std::function<std::optional<qint64>()>;
    using HobbyTotals = std::function<HobbyUnitTotals()>;

    AddUnitSheet(const QString &title, std::vector<AddUnitCandidate> candidates, AddAction onAdd, BlockedReason blockedReason,
                 QWidget *parent = nullptr);

    // The candidates listed now, in their order.
    [[nodiscard]] const std::vector<AddUnitCandidate> &listed() const { return _listed; }
    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QComboBox *sortBox() const { return _sort; }
    [[nodiscard]] QCheckBox *pointsFilter() const { return _filterByPoints; }
    [[nodiscard]] QLineEdit *maxPointsField() const { return _maxPoints; }
    [[nodiscard]] QToolButton *resetMaxPointsButton() const { return _resetMaxPoints; }
    [[nodiscard]] QCheckBox *spareOnlyBox() const { return _spareOnly; }
    [[nodiscard]] QComboBox *spareStageBox() const { return _spareStage; }
    // Adds the listed candidate named so, as the row's plus does.
    bool addNamed(const QString &name);
    // Docked in the companion pane: a tap on a row adds without closing.
    void setDocked(bool docked) { _docked = docked; }
    // As the sheet of one category: rows show "Cost: <n> pts" or the blocked reason, not the category.
    void setCategorySheet(bool categorySheet);
    // A tile after the candidates that closes the sheet and runs the action.
    void addExtraTile(const QString &title, const QString &subtitle, std::function<void()> action);
    // Points left under the roster's limit, asked at every rebuild; the maximum-points field
    // follows it until the user types there.
    void setPointsLeft(PointsLeft pointsLeft);
    // Shows a book button on every row.
    void setReferenceAction(ReferenceAction action);
    // Shows the spare-models row over these totals and stages.
    void setHobbyTotals(HobbyTotals totals, QList<HobbyStage> stages);
    // A view under the title row.
    void setHeader(QWidget *header);
    // New candidates; search, sort and filters stay.
    void setCandidates(std::vector<AddUnitCandidate> candidates);

    void rebuild();

private:
    [[nodiscard]] std::optional<qint64> dynamicMaxPoints() const;
    [[nodiscard]] bool hasSpare(const HobbyUnitTotals &totals, const AddUnitCandidate &candidate, const QString &stage) const;
    QWidget *buildTile(const AddUnitCandidate &candidate);
    void markJustAdded(const QString &id);

    std::vector<AddUnitCandidate> _candidates;
    std::vector<AddUnitCandidate> _listed;
    AddAction _onAdd;
    BlockedReason _blockedReason;
    ReferenceAction _onOpenReference;
    PointsLeft _pointsLeft;
    HobbyTotals _hobbyTotals;
    QList<HobbyStage> _stages;
    QSet<QString> _justAdded;
    bool _docked = false;
    bool _categorySheet = false;
    bool _maxPointsEdited = false;
    QVBoxLayout *_layout = nullptr;
    QLineEdit *_search = nullptr;
    QComboBox *_sort = nullptr;
    QCheckBox *_filterByPoints = nullptr;
    QLineEdit *_maxPoints = nullptr;
    QToolButton *_resetMaxPoints = nullptr;
    QWidget *_sortRow = nullptr;
    QWidget *_hobbyRow = nullptr;
    QCheckBox *_spareOnly = nullptr;
    QComboBox *_spareStage = nullptr;
    QLabel *_count = nullptr;
    QVBoxLayout *_rows = nullptr;
    QVBoxLayout *_extras = nullptr;
};

} // namespace kestrine
