#pragma once

#include "foundation/json.h"
#include "rules/reference/reference_records.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

namespace kestrine {

class DatasheetColumns;
class ReferencePageFrame;

// The unit page's arguments: a Unit, or a map with "unit" and "initialQuery".
struct UnitPageArguments
{
    Unit unit;
    QString initialQuery;

    [[nodiscard]] static std::optional<UnitPageArguments> of(const QVariant &arguments);
};

// One unit's datasheet from the table-based references: statistics and weapons in the first
// column, abilities to keywords in the second (one column below 880 wide). A load still running
// when the unit changes is dropped.
class ReferenceUnitDetailScreen final : public QWidget
{
    Q_OBJECT

public:
    ReferenceUnitDetailScreen(Unit unit, QString initialQuery, bool embedded, QWidget *parent = nullptr);

    // A new id clears the page and loads it; the same id changes nothing.
    void setUnit(Unit unit);

    [[nodiscard]] const Unit &unit() const { return _unit; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] const std::optional<Json> &datasheet() const { return _datasheet; }
    [[nodiscard]] ReferencePageFrame *frame() const { return _frame; }
    [[nodiscard]] DatasheetColumns *columns() const { return _columns; }
    // The titles of the shown sections, first column first.
    [[nodiscard]] QStringList sectionTitles() const;

private:
    QCoro::Task<> loadUnitDetails(int generation);
    void startLoad();
    void present();

    Unit _unit;
    bool _embedded;
    ReferencePageFrame *_frame;
    // Owned by the frame, which replaces it with the next datasheet.
    DatasheetColumns *_columns = nullptr;
    QList<QPointer<QWidget>> _sections;
    std::optional<Json> _datasheet;
    QList<ArmyRule> _armyRules;
    bool _loading = true;
    int _generation = 0;
};

} // namespace kestrine
