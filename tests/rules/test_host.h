/*
 * Supplies the in-memory pieces that rules tests build on. Fake attachment and roster services
 * return what the test puts in their public fields and record the calls they receive. A catalogue
 * service loads nothing, and TestRulesHost serves every value from a plain cell. Helpers read
 * game-system and catalogue fixtures from the test data folder and assemble selections, entries
 * and army lists by hand. A test makes the host first, sets its cells and fake fields, then calls
 * engine code, which reaches these fakes through the host.
 */
#pragma once

#include "rules/engine/attachment_services.h"
#include "gamedata/catalogue_service.h"
#include "rules/engine/constraints_service.h"
#include "rules/engine/unit_size_services.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/rules_engine.h"
#include "rules/engine/rules_host.h"

#include "gamedata/army_list.h"
#include "gamedata/catalogue_parser.h"
#include "gamedata/game_system_parser.h"
#include "gamedata/selection_entry.h"

#include <QFile>

#include <functional>
#include <map>
#include <ostream>

// Lets GoogleTest print QString values as quoted text in failure messages; it sits in the global
// namespace, where QString lives, so argument-dependent lookup finds it.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kestrine::test {

// Attachment partners given by the test: unit id -> the other members of its group.
class FakeAttachments final : public AttachmentServices
{
public:
    // Keyed by Selection::id. Each lookup below gives an empty answer (0 or no members) for an id
    // the map lacks, so a test fills in only the units it cares about.
    std::map<QString, std::vector<const Selection *>> groups;
    std::map<QString, qint64> linkCounts;

    qint64 attachmentLinkCount(const ArmyList &, const Selection &unit, const QString &) override
    {
        const auto found = linkCounts.find(unit.id);
        return found == linkCounts.end() ? 0 : found->second;
    }
    std::vector<const Selection *> attachmentGroupMembers(const ArmyList &, const Selection &unit) override
    {
        const auto found = groups.find(unit.id);
        return found == groups.end() ? std::vector<const Selection *>() : found->second;
    }
    std::vector<const Selection *> attachmentPartners(const ArmyList &, const Selection &unit) override
    {
        const auto found = partners.find(unit.id);
        return found == partners.end() ? std::vector<const Selection *>() : found->second;
    }
    // This and the three other buff checks here answer false whatever they are given, so none of
    // those buff kinds ever applies in tests.
    bool partnerSourcesEquivalentBuff(const SelectionEntry &, const Modifier &) override { return false; }
    bool isDetachmentGatedLeaderBuff(const Modifier &, const Selection &, const Selection &, const ArmyList &) override
    {
        return false;
    }
    // Root-entry modifiers of upgrades count as unit-wide buffs when the test says so.
    bool isUnitScopeUpgradeBuff(const Modifier &modifier, const Selection &selection) override
    {
        // Needs all three: the flag set, scope exactly "root-entry" and type "upgrade"; a
        // root-entry modifier on a "model" selection still gives false.
        return unitScopeUpgradeBuffs && modifier.scope == u"root-entry" && selection.type == u"upgrade";
    }
    bool isExtendableLocalForcesUnitBuff(const Modifier &, const Selection &, const Selection &,
                                         const ArmyList &) override
    {
        return false;
    }
    bool entryHasAssociationDrivenBuffs(const SelectionEntry &) override { return false; }
    bool flattenAttachmentChains(ArmyList &) override
    {
        // Counts calls so a test can check that flattening was asked for; the list is never
        // touched and false comes back every time.
        ++flattenCalls;
        return false;
    }

    // Kept apart from groups, so a test can give a unit partners that differ from its group
    // members.
    std::map<QString, std::vector<const Selection *>> partners;
    int flattenCalls = 0;
    bool unitScopeUpgradeBuffs = false;
};

// Records validation and hidden-option checks; removes the options whose hidden flag is set.
class FakeRosterServices final : public ConstraintsService, public UnitSizeServices
{
public:
    // validateArmyList returns this vector as it stands on every call, and validations counts
    // those calls.
    std::vector<ConstraintViolation> violations;
    int validations = 0;
    // Unit ids in call order, one per call, so a unit handled twice appears twice.
    std::vector<QString> assessed;
    std::vector<QString> sizeRepopulated;

    std::vector<ConstraintViolation> validateArmyList(const ArmyList &) override
    {
        ++validations;
        return violations;
    }
    bool assessHidden(Selection &unit, const SharedList<SelectionEntryGroup> &) override
    {
        assessed.push_back(unit.id);
        // Reports true when any hidden selection anywhere below the unit was erased.
        return removeHidden(unit);
    }
    // Leaves size model groups as they are.
    void reconcileSizeModelGroups(Selection &, const SelectionEntry &, const QSet<QString> &, bool) override {}
    void reconcileAutomaticCounts(Selection &unit) override { sizeRepopulated.push_back(unit.id); }

private:
    static bool removeHidden(Selection &selection)
    {
        // A selection without a child list has nothing to remove.
        if (!selection.selections)
            return false;
        const auto before = selection.selections->size();
        // Only a flag explicitly set to true hides a child; an unset flag keeps it.
        std::erase_if(*selection.selections, [](const auto &child) { return child->hidden.value_or(false); });
        // Recursion covers only the children that survived, so a removed child's subtree goes with
        // it unvisited.
        bool removed = selection.selections->size() != before;
        for (const auto &child : *selection.selections)
            removed = removeHidden(*child) || removed;
        return removed;
    }
};

// Answers every load with nothing: null game system and catalogue, an empty name list and no
// library catalogues.
class NoCatalogueService final : public CatalogueService
{
public:
    QCoro::Task<Shared<GameSystem>> loadGameSystem(QString) override
    {
        Shared<GameSystem> none;
        co_return none;
    }
    QCoro::Task<QStringList> loadCatalogues(QString) override { co_return QStringList(); }
    QCoro::Task<Shared<Catalogue>> loadCatalogue(QString, QString) override
    {
        Shared<Catalogue> none;
        co_return none;
    }
    SharedList<Catalogue> libraryCatalogues() const override { return {}; }
};

// A host over plain cells, installed for the calling thread when made.
class TestRulesHost final : public RulesHost
{
public:
    // Because installation happens here, the host must exist before any engine call that looks up
    // the host on this thread.
    TestRulesHost() { installAsRulesHost(); }

    ValueCell<Shared<GameSystem>> &gameSystem() override { return _gameSystem; }
    ValueCell<Shared<Catalogue>> &catalogue() override { return _catalogue; }
    ValueCell<LibraryList> &libraries() override { return _libraries; }
    ValueCell<std::shared_ptr<ArmyList>> &armyList() override { return _armyList; }
    ValueCell<std::shared_ptr<Selection>> &selectedSelection() override { return _selected; }
    // Constraint and unit-size services both route to the one fakeRoster, so its records cover
    // both interfaces.
    AttachmentServices &attachments() override { return fakeAttachments; }
    ConstraintsService &constraintsService() override { return fakeRoster; }
    CatalogueService &catalogueService() override { return noCatalogues; }
    UnitSizeServices &unitSizeServices() override { return fakeRoster; }

    // The host's own load calls finish at once without touching the cells; tests set gameSystem,
    // catalogue and libraries directly.
    QCoro::Task<> loadCatalogue(QString, QString) override { co_return; }
    QCoro::Task<> loadCatalogues(QString) override { co_return; }
    QCoro::Task<> loadGameSystem(QString) override { co_return; }
    int calculateSelectionCost(const Selection &selection) override
    {
        // With no costOf callback set, every selection costs 0.
        return costOf ? costOf(selection) : 0;
    }
    QCoro::Task<QStringList> getDispositionsForDetachmentName(QString) override { co_return {}; }
    QCoro::Task<bool> applyUnitDefaultConfig(Shared<SelectionEntry>, std::shared_ptr<Selection>) override
    {
        // Answers the savedDefaultApplies flag; the entry and selection arguments are ignored.
        const bool applied = savedDefaultApplies;
        co_return applied;
    }
    // Records the update and, with rebuild, resets the top-level selection as the hosts do.
    void updateSelectedSelection(Selection &selection, const SelectionUpdateOptions &options) override
    {
        // Every call is recorded, rebuild or not.
        updatedSelections.push_back(selection.id);
        // Rebuilding needs both the rebuild flag and a top-level selection; the reset runs first
        // so the size defaults are filled into the freshly reset selection.
        if (options.rebuild && options.topLevelSelection) {
            resetSelectionToCatalogState(*options.topLevelSelection);
            repopulateSizeDefaults(*options.topLevelSelection, options.sizeSelectionChanged);
        }
    }
    // List updates are ignored.
    void updateArmyList(const std::shared_ptr<ArmyList> &, const ArmyListUpdateOptions &) override {}

    FakeAttachments fakeAttachments;
    FakeRosterServices fakeRoster;
    NoCatalogueService noCatalogues;
    std::function<int(const Selection &)> costOf;
    std::vector<QString> updatedSelections;
    // What applyUnitDefaultConfig answers: a saved unit default was applied.
    bool savedDefaultApplies = false;

private:
    PlainValueCell<Shared<GameSystem>> _gameSystem;
    PlainValueCell<Shared<Catalogue>> _catalogue;
    PlainValueCell<LibraryList> _libraries;
    PlainValueCell<std::shared_ptr<ArmyList>> _armyList;
    PlainValueCell<std::shared_ptr<Selection>> _selected;
};

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty byte array, which the parsers below then
    // receive as input.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline QString rulesFixture(const char *name)
{
    // The data directory macro is a string literal joined at compile time with "/rules/", so
    // "conditions.cat" resolves inside the rules subfolder.
    return QStringLiteral(KESTRINE_TEST_DATA_DIR "/rules/") + QString::fromUtf8(name);
}

inline Shared<GameSystem> loadGameSystemFixture(const char *name)
{
    return GameSystemParser::parseGameSystem(QByteArrayView(readFile(rulesFixture(name))));
}

inline Shared<Catalogue> loadCatalogueFixture(const char *name)
{
    return CatalogueParser::parseCatalogue(QByteArrayView(readFile(rulesFixture(name))));
}

// Roster building in tests.
inline SelectionPtr makeSelection(const QString &id, const QString &entryId, qint64 number = 1,
                                  std::optional<QString> type = std::nullopt,
                                  std::optional<QString> entryGroupId = std::nullopt)
{
    auto selection = std::make_shared<Selection>(id, id, entryId, number);
    // type and entryGroupId stay unset unless the caller passes them.
    selection->type = std::move(type);
    selection->entryGroupId = std::move(entryGroupId);
    return selection;
}

// A bare selection entry with an id, a name and a type.
inline std::shared_ptr<SelectionEntry> makeEntry(const QString &id, const QString &name,
                                                 const QString &type = QStringLiteral("upgrade"))
{
    auto entry = std::make_shared<SelectionEntry>();
    entry->id = id;
    entry->name = name;
    entry->type = type;
    return entry;
}

inline Selection &addChild(Selection &parent, SelectionPtr child)
{
    // Children keep the order of addChild calls; the child is returned so a test can keep working
    // on it.
    parent.children().push_back(child);
    return *child;
}

// Each inner vector becomes one force, in order, and every force gets the same forceId;
// makeList({{u1, u2}, {u3}}) gives two forces both with id "force-entry", the first holding u1 and
// u2.
inline std::shared_ptr<ArmyList> makeList(std::vector<std::vector<SelectionPtr>> forces,
                                          const QString &forceId = QStringLiteral("force-entry"))
{
    ArmyList::Fields fields;
    fields.id = QStringLiteral("list");
    fields.name = QStringLiteral("List");
    fields.gameSystemId = QStringLiteral("gs");
    for (auto &selections : forces) {
        auto force = std::make_shared<Force>();
        force->id = forceId;
        force->selections = std::move(selections);
        fields.forces.push_back(force);
    }
    return std::make_shared<ArmyList>(std::move(fields));
}

} // namespace kestrine::test
