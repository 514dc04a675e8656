/*
 * Loads and shows one unit's datasheet. The constructor and setUnit both call startLoad, which
 * raises a generation counter and runs loadUnitDetails in the background. That coroutine fetches
 * the unit's details and then its faction's army rules, and after each await it drops its result
 * if the screen is gone or a newer load has begun. present builds the two datasheet columns from
 * the stored detail, army rules and unit row and hands them to the frame, and sectionTitles reads
 * the titles back from those sections.
 */
#include "reference/ui/reference_unit_detail_screen.h"

#include "reference/datasheet_reading.h"
#include "reference/edition_reference_source.h"
#include "reference/reference_search_result.h"
#include "reference/ui/datasheet_sections.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/reference_searchable_body.h"
#include "reference/ui/reference_widgets.h"

#include "foundation/background_task.h"
#include "foundation/logging_service.h"
#include "uikit/adaptive_layout.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

// A map supplies the unit under "unit"; any other value is taken as the unit itself. The result is
// nullopt when that value cannot convert to Unit, for example a map without "unit".
std::optional<UnitPageArguments> UnitPageArguments::of(const QVariant &arguments)
{
    QVariant unit = arguments;
    UnitPageArguments result;
    if (arguments.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = arguments.toMap();
        unit = map.value(QStringLiteral("unit"));
        const QVariant query = map.value(QStringLiteral("initialQuery"));
        // A query that is not a string is ignored, so initialQuery stays empty.
        if (query.typeId() == QMetaType::QString)
            result.initialQuery = query.toString();
    }
    if (!unit.canConvert<Unit>())
        return std::nullopt;
    result.unit = unit.value<Unit>();
    return result;
}

ReferenceUnitDetailScreen::ReferenceUnitDetailScreen(Unit unit, QString initialQuery, bool embedded, QWidget *parent)
    : QWidget(parent)
    , _unit(std::move(unit))
    , _embedded(embedded)
{
    setObjectName(QStringLiteral("referenceUnitPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ReferencePageFrame::Search search{{}, std::move(initialQuery), nullptr, 1280};
    _frame = new ReferencePageFrame(_unit.name, embedded, std::move(search), this);
    layout->addWidget(_frame);
    // The frame shows its loading state until present runs.
    startLoad();
}

void ReferenceUnitDetailScreen::setUnit(Unit unit)
{
    // Only the id is compared, so a Unit with the same id but other data keeps the old unit and
    // its loaded datasheet.
    if (unit.id == _unit.id)
        return;
    _unit = std::move(unit);
    // The title label is found by its object name; if the frame has no "pageTitle" label, the
    // title stays as it was.
    if (auto *title = _frame->findChild<QLabel *>(QStringLiteral("pageTitle")))
        title->setText(_unit.name);
    // Cleared before loading so that a failed load presents an empty datasheet, not the previous
    // unit's.
    _datasheet.reset();
    _armyRules.clear();
    startLoad();
}

void ReferenceUnitDetailScreen::startLoad()
{
    _loading = true;
    _frame->showLoading();
    // The pre-increment gives this load a fresh generation, so any earlier load still awaiting
    // sees a mismatch and discards its result.
    startInBackground(loadUnitDetails(++_generation), QStringLiteral("ReferenceUnitDetail"));
}

QCoro::Task<> ReferenceUnitDetailScreen::loadUnitDetails(int generation)
{
    // After each resume the screen may have been deleted, so members are reached only through this
    // guarded pointer once an await has passed.
    QPointer<ReferenceUnitDetailScreen> self(this);
    // Copied before the first await, while this is certainly alive.
    const QString unitId = _unit.id;
    QString failure;
    try {
        std::shared_ptr<ReferenceDataProvider> provider = ReferenceSourceResolver::forReferenceTab().provider();
        Json detail = co_await provider->getUnitDetails(unitId);
        // A newer unit's load owns the page.
        if (!self || self->_generation != generation)
            co_return;
        const QString factionName = DatasheetReading::textOf(detail, "factionName");
        // Without a faction name no army rules are fetched, and _armyRules keeps its current
        // contents.
        if (!factionName.isEmpty()) {
            QList<ArmyRule> rules;
            // A failure here is swallowed so that only the army rules are lost, not the whole
            // datasheet.
            try {
                rules = co_await provider->getArmyRulesByFaction(factionName);
            } catch (const std::exception &) {
                // The datasheet shows without army rules.
            }
            if (!self || self->_generation != generation)
                co_return;
            self->_armyRules = std::move(rules);
        }
        self->_datasheet = std::move(detail);
        self->_loading = false;
        self->present();
        co_return;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    LoggingService::error(QStringLiteral("[ReferenceUnitDetailScreen] Error loading unit details: ") + failure);
    if (!self || self->_generation != generation)
        co_return;
    self->_loading = false;
    // A current but failed load still presents, which builds the sections from the unit row with
    // whatever detail is stored.
    self->present();
}

void ReferenceUnitDetailScreen::present()
{
    DatasheetInput input;
    // A missing or non-object detail leaves input.detail at its default, so the faction name below
    // comes out empty.
    if (_datasheet && _datasheet->is_object())
        input.detail = *_datasheet;
    input.armyRules = _armyRules;
    // Non-object unit data is replaced by an empty object, so the section builders always get an
    // object.
    input.unitRow = _unit.data.is_object() ? _unit.data : Json::object();
    input.factionName = DatasheetReading::textOf(input.detail, "factionName");
    _frame->searchBody()->setPriorityFaction(input.factionName);
    const QList<QWidget *> left = DatasheetSections::leftColumn(input);
    const QList<QWidget *> right = DatasheetSections::rightColumn(input);
    // The sections are held through QPointers, so sectionTitles skips any that have since been
    // deleted.
    _sections.clear();
    for (QWidget *section : left + right)
        _sections.append(section);
    // A new columns widget is built on each present, with margins and spacing of 16 on every side.
    _columns = new DatasheetColumns(left, right, QMarginsF(16, 16, 16, 16), 16);
    _columns->setObjectName(QStringLiteral("datasheetColumns"));
    _columns->setStyleSheet(DatasheetSections::styleSheet());
    _frame->showFullContent(_columns);
}

QStringList ReferenceUnitDetailScreen::sectionTitles() const
{
    QStringList titles;
    // Empty while loading and before the first present.
    if (!_columns || _loading)
        return titles;
    for (const QPointer<QWidget> &section : _sections) {
        if (!section)
            continue;
        // A section that is not a card counts only if it holds an "invulnerableSaveLine" child,
        // whose "text" property gives the title; any other section is skipped.
        if (auto *card = qobject_cast<CollapsibleCard *>(section.data()))
            titles.append(card->title());
        else if (auto *line = section->findChild<QWidget *>(QStringLiteral("invulnerableSaveLine")))
            titles.append(line->property("text").toString());
    }
    return titles;
}

} // namespace kestrine
