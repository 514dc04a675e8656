// The attacking units of the calculator screen model: the two sides, the picker's sections,
// adding and removing units, and unit source maps.
#include "calculator/mathhammer_screen_model.h"

#include "calculator/mathhammer_reference_picker.h"
#include "calculator/mathhammer_unit_sources.h"

#include "app/app_controller.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

namespace kestrine {

namespace {

// Keeps the first unit of each id, in input order.
std::vector<MathhammerAttacker> uniqueById(const std::vector<MathhammerAttacker> &units)
{
    QSet<QString> seen;
    std::vector<MathhammerAttacker> unique;
    for (const MathhammerAttacker &unit : units) {
        if (seen.contains(unit.id()))
            continue;
        seen.insert(unit.id());
        unique.push_back(unit);
    }
    return unique;
}

// A unit without members is checked through its own selection; a member counts when it has a
// profile list at all, even an empty one.
bool anyMemberHasProfiles(const MathhammerAttacker &unit)
{
    const SelectionList members = unit.members().empty() ? SelectionList{unit.selection()} : unit.members();
    return std::any_of(members.begin(), members.end(),
                       [](const SelectionPtr &member) { return member->profiles.has_value(); });
}

// {"kind": "reference", "unitId", "models"} of a reference-built selection id "ref:<unit>:<models>".
Json referenceForm(const Selection &selection)
{
    // "ref:abc:10" gives unitId "abc" and models 10, "ref:abc:x" gives models null, and an id with
    // fewer than three parts gets no "models" key.
    const QStringList parts = selection.id.split(QLatin1Char(':'));
    Json source = Json::object();
    source["kind"] = unitSourceName(MathhammerUnitSource::reference);
    source["unitId"] = parts.size() >= 2 ? parts.at(1) : QString();
    if (parts.size() >= 3) {
        bool ok = false;
        const int models = parts.at(2).toInt(&ok);
        source["models"] = ok ? Json(models) : Json(nullptr);
    }
    return source;
}

// A unitId that is not a string, such as 42, is taken as its JSON text "42"; missing or null gives
// empty text.
QString idTextOf(const Json &source)
{
    const auto it = source.find("unitId");
    if (it == source.end() || it->is_null())
        return {};
    return it->is_string() ? it->get<QString>() : QString::fromStdString(it->dump());
}

// Only integer "models" values count; anything else lets rebuild choose the size.
std::optional<int> modelsOf(const Json &source)
{
    const auto it = source.find("models");
    if (it == source.end() || !it->is_number_integer())
        return std::nullopt;
    return int(jsonToInt64(*it));
}

} // namespace

bool MathhammerScreenModel::addAttacker(const MathhammerAttacker &attacker)
{
    // When the set refuses the unit, nothing else is touched and no save happens.
    if (!_attackers.add(attacker))
        return false;
    applyAttackers();
    return true;
}

// Per-variant choices and count overrides are cleared because the weapon profiles and counts are
// now taken afresh from the attackers. The Monte Carlo update runs on the next event-loop turn and
// is skipped if the model was deleted or disposed by then; the save runs last, after the loadout
// is rebuilt.
void MathhammerScreenModel::applyAttackers()
{
    _weaponProfiles = _attackers.weaponProfiles();
    _profileCounts = _attackers.profileCounts();
    _variantChoice.clear();
    _countOverrides.clear();
    rebuildLoadout();
    update();
    QPointer<MathhammerScreenModel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->_disposed)
            self->updateMonteCarloData();
    });
    saveMathhammerDataToStorage();
}

std::optional<QString> MathhammerScreenModel::gameSystemId() const
{
    // A non-empty argument wins over the current army list; a failing lookup is swallowed and
    // gives none.
    if (_gameSystemIdArgument && !_gameSystemIdArgument->isEmpty())
        return _gameSystemIdArgument;
    try {
        if (AppController *controller = Services::tryFind<AppController>()) {
            const ArmyListPtr list = controller->armyList().value();
            if (list && !list->gameSystemId.isEmpty())
                return list->gameSystemId;
        }
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

std::vector<MathhammerAttacker> MathhammerScreenModel::openedSideUnits() const
{
    // Opened units come before candidates, and the first of each id wins.
    std::vector<MathhammerAttacker> units = _openedUnits;
    if (_attackerCandidates) {
        const std::vector<MathhammerAttacker> candidates = _attackerCandidates();
        units.insert(units.end(), candidates.begin(), candidates.end());
    }
    return uniqueById(units);
}

std::vector<MathhammerAttacker> MathhammerScreenModel::ownUnits()
{
    // When opened from the opponent's side, "own" units come from the other list, built once and
    // then cached.
    if (!_openedFromOpponent)
        return openedSideUnits();
    if (!_ownListUnits)
        _ownListUnits = _otherList ? MathhammerUnitSources::unitsOf(*_otherList, MathhammerUnitSource::ownList)
                                   : std::vector<MathhammerAttacker>{};
    return *_ownListUnits;
}

// Runs once; later calls return at once after opponent units are set, whether loaded or empty.
QCoro::Task<> MathhammerScreenModel::ensureOpponentUnits()
{
    if (_opponentUnits)
        co_return;
    if (_openedFromOpponent) {
        _opponentUnits = openedSideUnits();
        co_return;
    }
    QPointer<MathhammerScreenModel> self(this);
    ArmyListPtr list = _opponentList;
    // A pinned opponent list is used as is; otherwise the list is loaded for the current game
    // system.
    if (!_pinOpponentList) {
        const QString system = gameSystemId().value_or(QString());
        auto loading = MathhammerUnitSources::opponentList(system);
        list = co_await std::move(loading);
        // After the await the model may be gone, or another call may have filled the units first;
        // either way this result is dropped.
        if (!self || self->_disposed || self->_opponentUnits)
            co_return;
    }
    _opponentListName = list ? std::optional<QString>(list->name) : std::nullopt;
    std::vector<MathhammerAttacker> units;
    if (list) {
        for (const MathhammerAttacker &unit : MathhammerUnitSources::unitsOf(*list, MathhammerUnitSource::opponentList)) {
            // Only units with weapons, or with a member that has profiles, are offered as
            // opponents.
            if (!unit.weapons().empty() || anyMemberHasProfiles(unit))
                units.push_back(unit);
        }
    }
    _opponentUnits = std::move(units);
}

std::vector<MathhammerUnitSection> MathhammerScreenModel::unitSections(bool forTarget)
{
    QSet<QString> excluded;
    // When picking attackers, units already attacking are hidden and units without weapons are
    // dropped; targets keep every unit.
    if (!forTarget) {
        for (const MathhammerAttacker &unit : _attackers.units())
            excluded.insert(unit.id());
    }
    const auto usable = [&excluded, forTarget](const std::vector<MathhammerAttacker> &units) {
        std::vector<MathhammerAttacker> kept;
        for (const MathhammerAttacker &unit : units) {
            if (!excluded.contains(unit.id()) && (forTarget || !unit.weapons().empty()))
                kept.push_back(unit);
        }
        return kept;
    };
    MathhammerUnitSection own{QStringLiteral("Your list"), usable(ownUnits())};
    const QString opponentTitle = _opponentListName && !_opponentListName->isEmpty()
                                      ? QStringLiteral("Opponent's list: ") + *_opponentListName
                                      : QStringLiteral("Opponent's list");
    MathhammerUnitSection opponent{opponentTitle, usable(_opponentUnits.value_or(std::vector<MathhammerAttacker>{}))};
    const std::vector<MathhammerAttacker> units = _attackers.units();
    // The side of the first attacker comes first when picking attackers and last when picking
    // targets; with no attackers the opponent's list leads for attackers and your list for
    // targets.
    bool ownFirst = !units.empty() && units.front().source() == MathhammerUnitSource::ownList;
    if (forTarget)
        ownFirst = !ownFirst;
    if (ownFirst)
        return {std::move(own), std::move(opponent)};
    return {std::move(opponent), std::move(own)};
}

int MathhammerScreenModel::selectionCost(const Selection &selection) const
{
    try {
        // Without a cost callback, or when it throws, the cost is 0.
        return _environment.selectionCost ? _environment.selectionCost(selection) : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

Json MathhammerScreenModel::sourceOf(const MathhammerAttacker &attacker) const
{
    // Non-reference units are saved by kind and selection id and found again by id.
    if (attacker.source() != MathhammerUnitSource::reference) {
        Json source = Json::object();
        source["kind"] = unitSourceName(attacker.source());
        source["selectionId"] = attacker.id();
        return source;
    }
    Json source = referenceForm(*attacker.selection());
    // Members from index 1 on are written under "leaders", each in the same reference form as the
    // unit.
    if (attacker.members().size() >= 2) {
        Json leaders = Json::array();
        for (std::size_t i = 1; i < attacker.members().size(); ++i)
            leaders.push_back(referenceForm(*attacker.members()[i]));
        source["leaders"] = leaders;
    }
    return source;
}

// Resolves a saved source map back into an attacker; unknown kinds and unresolved ids give none.
QCoro::Task<std::optional<MathhammerAttacker>>
MathhammerScreenModel::unitFromSource(Json source, std::shared_ptr<ReferencePickerView> view)
{
    QPointer<MathhammerScreenModel> self(this);
    const QString kind = jsonString(source, "kind");
    const QString selectionId = jsonString(source, "selectionId");
    std::optional<MathhammerAttacker> found;
    if (kind == unitSourceName(MathhammerUnitSource::reference)) {
        // A reference unit must be rebuilt through the picker's dialogs, so without a view it
        // cannot be restored.
        if (!view)
            co_return found;
        const QString system = gameSystemId().value_or(QString());
        const QString unitId = idTextOf(source);
        auto finding = reference_picker::findUnit(unitId);
        const std::optional<Unit> unit = co_await std::move(finding);
        // After each await the model may have been disposed, so it is checked before going on.
        if (!self || self->_disposed || !unit)
            co_return found;
        const std::optional<int> models = modelsOf(source);
        auto building = reference_picker::rebuild(view, *unit, system, models);
        const std::optional<MathhammerReferencePick> built = co_await std::move(building);
        if (!self || self->_disposed || !built)
            co_return found;
        SelectionList leaders;
        const Json list = source.contains("leaders") && source["leaders"].is_array() ? source["leaders"] : Json::array();
        for (const Json &leader : list) {
            if (!leader.is_object())
                continue;
            const QString leaderId = idTextOf(leader);
            auto findingLeader = reference_picker::findUnit(leaderId);
            const std::optional<Unit> leaderUnit = co_await std::move(findingLeader);
            if (!self || self->_disposed)
                co_return found;
            // A leader that can no longer be found or rebuilt is skipped, but the main unit is
            // still returned.
            if (!leaderUnit)
                continue;
            const std::optional<int> leaderModels = modelsOf(leader);
            auto buildingLeader = reference_picker::rebuild(view, *leaderUnit, system, leaderModels);
            const std::optional<MathhammerReferencePick> leaderBuilt = co_await std::move(buildingLeader);
            if (!self || self->_disposed)
                co_return found;
            if (leaderBuilt)
                leaders.push_back(leaderBuilt->selection);
        }
        found = MathhammerUnitSources::attachedAttacker(built->selection, leaders);
        co_return found;
    }
    if (kind == unitSourceName(MathhammerUnitSource::opponentList)) {
        auto ensuring = ensureOpponentUnits();
        co_await std::move(ensuring);
        if (!self || self->_disposed)
            co_return found;
        // Opponent units are looked up by selection id only after they have been loaded.
        for (const MathhammerAttacker &unit : self->_opponentUnits.value_or(std::vector<MathhammerAttacker>{})) {
            if (unit.id() == selectionId) {
                found = unit;
                break;
            }
        }
        co_return found;
    }
    if (kind == unitSourceName(MathhammerUnitSource::ownList)) {
        for (const MathhammerAttacker &unit : ownUnits()) {
            if (unit.id() == selectionId) {
                found = unit;
                break;
            }
        }
    }
    co_return found;
}

} // namespace kestrine
