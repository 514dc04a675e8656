/*
 * Tests loading detachment reference data, which joins an official reference provider with
 * homebrew packs. FakeProvider answers from per-name tables and logs each query in asked, so tests
 * can check which names and factions were passed; FakeHomebrew serves one pack whose stamps are
 * joined rule and stratagem names. The fixture registers the homebrew source as a service,
 * installs a hook returning the provider, and clears the hook on teardown. The tests cover bundle
 * building and army-rule merging, the faction fallback, an absent or catalogue-derived provider,
 * pack overlays decided by stamps, disposition lookup and stamp computation.
 */
#include "rules/reference/empty_reference_provider.h"
#include "rules/reference/detachment_reference.h"

#include "support/task_runner.h"

#include "foundation/services.h"

#include "test_host.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// Answers from fixed tables and records what it was asked.
class FakeProvider final : public EmptyReferenceProvider
{
public:
    QHash<QString, QList<Stratagem>> stratagems;
    QHash<QString, QList<DetachmentRule>> rules;
    QHash<QString, QList<ArmyRule>> armyRules;
    QHash<QString, QList<ArmyRule>> byFaction;
    QHash<QString, QStringList> dispositions;
    // Each query as kind:name in call order; army queries also carry the factions and selected
    // names joined with commas.
    QStringList asked;
    // When set, the loader gets nothing from this provider.
    bool catalogueDerived = false;

    QCoro::Task<QList<Stratagem>> getStratagemsByDetachment(QString name) override
    {
        asked.append(u"stratagems:"_qs + name);
        QList<Stratagem> result = stratagems.value(name);
        co_return result;
    }
    QCoro::Task<QList<DetachmentRule>> getDetachmentRules(QString name) override
    {
        asked.append(u"rules:"_qs + name);
        QList<DetachmentRule> result = rules.value(name);
        co_return result;
    }
    QCoro::Task<QList<ArmyRule>> getArmyRules(QString name, QStringList factions, QStringList selected, bool) override
    {
        asked.append(u"army:"_qs + name + u"|"_qs + factions.join(u',') + u"|"_qs + selected.join(u','));
        QList<ArmyRule> result = armyRules.value(name);
        co_return result;
    }
    QCoro::Task<QList<ArmyRule>> getArmyRulesByFaction(QString faction) override
    {
        asked.append(u"faction:"_qs + faction);
        QList<ArmyRule> result = byFaction.value(faction);
        co_return result;
    }
    QCoro::Task<QStringList> getDispositionsForDetachmentName(QString name) override
    {
        asked.append(u"dispositions:"_qs + name);
        QStringList result = dispositions.value(name);
        co_return result;
    }
    bool isCatalogueDerived() const override { return catalogueDerived; }
};

// One pack; stamps are the joined names.
class FakeHomebrew final : public HomebrewReferenceSource
{
public:
    std::optional<HomebrewPackView> pack;
    QHash<QString, QStringList> packDispositions;

    // Names ending in a space followed by [HB] are homebrew.
    bool isHomebrewDetachment(const QString &name) override { return name.endsWith(u" [HB]"); }
    QStringList dispositionsFor(const QString &name) override { return packDispositions.value(name); }
    std::optional<HomebrewPackView> packForCatalogueName(const QString &) override { return pack; }
    QString armyStamp(const QList<ArmyRule> &rules) override
    {
        QStringList names;
        for (const auto &rule : rules)
            names.append(rule.name);
        return names.join(u'+');
    }
    QString detachmentStamp(const QList<DetachmentRule> &rules, const QList<Stratagem> &stratagems) override
    {
        QStringList names;
        for (const auto &rule : rules)
            names.append(rule.name);
        for (const auto &stratagem : stratagems)
            names.append(stratagem.name);
        return names.join(u'+');
    }
    // Stale only when the pack is ahead of the reference and the call is either forced or the
    // stored stamp equals the current one.
    bool isStale(const HomebrewPackView &view, const QString &key, const QString &stamp, bool forced) override
    {
        return view.aheadOfReference && (forced || view.referenceStamps.value(key) == stamp);
    }
    QList<ArmyRule> packArmyRules(const HomebrewPackView &, const QList<ArmyRule> &) override
    {
        return {ArmyRule{u"hb:army"_qs, u"Pack Army Rule"_qs, {}}};
    }
    QList<DetachmentRule> packDetachmentRules(const HomebrewPackView &, const QString &name) override
    {
        return {DetachmentRule{u"hb:"_qs + name, u"Pack Rule"_qs, {}}};
    }
    QList<Stratagem> packStratagems(const HomebrewPackView &, const QString &) override
    {
        return {Stratagem{u"hb:s1"_qs, u"Pack Stratagem"_qs, {}}};
    }
    // Returns just Pack Only when the official list already has Shared Stratagem, and both
    // otherwise, so the shared name is never listed twice.
    QList<Stratagem> packOnlyStratagems(const HomebrewPackView &, const QString &, const QList<Stratagem> &official) override
    {
        for (const auto &stratagem : official) {
            if (stratagem.name == u"Shared Stratagem")
                return {Stratagem{u"hb:s2"_qs, u"Pack Only"_qs, {}}};
        }
        return {Stratagem{u"hb:s1"_qs, u"Shared Stratagem"_qs, {}}, Stratagem{u"hb:s2"_qs, u"Pack Only"_qs, {}}};
    }
};

// Id and name of each rule; records have no equality of their own.
QStringList ruleKeys(const QList<ArmyRule> &rules)
{
    QStringList keys;
    for (const ArmyRule &rule : rules)
        keys.append(rule.id + u':' + rule.name);
    return keys;
}

QStringList names(const QList<Stratagem> &stratagems)
{
    QStringList result;
    for (const auto &stratagem : stratagems)
        result.append(stratagem.name);
    return result;
}

class DetachmentReferenceTest : public ::testing::Test
{
protected:
    DetachmentReferenceTest()
    {
        provider->stratagems.insert(u"Gladius"_qs, {Stratagem{u"s"_qs, u"Shared Stratagem"_qs, {}}});
        provider->rules.insert(u"Gladius"_qs, {DetachmentRule{u"r"_qs, u"Combat Doctrines"_qs, {}}});
        // Two Gladius army rules share one name under different ids, and Firestorm repeats a1;
        // these exercise de-duplication.
        provider->armyRules.insert(u"Gladius"_qs, {ArmyRule{u"a1"_qs, u"Oath of Moment"_qs, {}},
                                                   ArmyRule{u"a2"_qs, u"Oath of Moment"_qs, {}}});
        provider->armyRules.insert(u"Firestorm"_qs, {ArmyRule{u"a1"_qs, u"Oath of Moment"_qs, {}}});
        provider->byFaction.insert(u"Adeptus Astartes"_qs, {ArmyRule{u"f1"_qs, u"Faction Rule"_qs, {}}});
        // The homebrew source is reached as a service and the provider through the hook; both are
        // in place before any test body runs.
        Services::add<HomebrewReferenceSource>(homebrew);
        DetachmentUtils::setReferenceProviderHook([this] { return provider; });
    }
    // Clears the hook so later tests do not reach this fixture's provider.
    ~DetachmentReferenceTest() override { DetachmentUtils::setReferenceProviderHook({}); }

    // Declared first, so it is constructed before the constructor body registers the homebrew
    // service and destroyed after the other members.
    ScopedServices services;
    std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
    std::shared_ptr<FakeHomebrew> homebrew = std::make_shared<FakeHomebrew>();
};

TEST_F(DetachmentReferenceTest, BundlesKeepTheGivenNamesAndArmyRulesAreListedOnce)
{
    // The empty name yields no bundle; Gladius [HB] keeps its full name while its content is
    // looked up under Gladius.
    const auto data = test::runTask(DetachmentUtils::loadDetachmentReferenceData(
        {u"Gladius [HB]"_qs, u""_qs, u"Firestorm"_qs}, u"Imperium - Adeptus Astartes"_qs));
    ASSERT_EQ(data.bundles.size(), 2);
    EXPECT_EQ(data.bundles[0].name, u"Gladius [HB]");
    EXPECT_EQ(data.bundles[0].rules.size(), 1);
    EXPECT_EQ(data.bundles[1].name, u"Firestorm");
    // a2 repeats a1's name and Firestorm repeats a1, so one Oath of Moment remains.
    EXPECT_EQ(ruleKeys(data.armyRules), QStringList{u"a1:Oath of Moment"_qs});
    EXPECT_EQ(names(data.allStratagems()), QStringList{u"Shared Stratagem"_qs});
    EXPECT_EQ(data.allRules().size(), 1);
    // The army query uses the first name with [HB] removed, takes the catalogue name split at ' -
    // ' in reverse order as the factions, and passes the non-empty names as the selection.
    EXPECT_TRUE(provider->asked.contains(u"army:Gladius|Adeptus Astartes,Imperium|Gladius,Firestorm"_qs));
}

TEST_F(DetachmentReferenceTest, FactionRulesStandInWhenNoDetachmentGivesArmyRules)
{
    const auto data =
        test::runTask(DetachmentUtils::loadDetachmentReferenceData({u"Unknown"_qs}, u"Imperium - Adeptus Astartes"_qs));
    // Unknown has no army rules, so the rules for the catalogue name's last part, Adeptus
    // Astartes, are used.
    EXPECT_EQ(ruleKeys(data.armyRules), QStringList{u"f1:Faction Rule"_qs});
    EXPECT_TRUE(provider->asked.contains(u"faction:Adeptus Astartes"_qs));
}

TEST_F(DetachmentReferenceTest, NoProviderOrTheCatalogueDerivedOneGivesNothing)
{
    DetachmentUtils::setReferenceProviderHook({});
    EXPECT_TRUE(test::runTask(DetachmentUtils::loadDetachmentReferenceData({u"Gladius"_qs}, std::nullopt)).bundles.isEmpty());
    provider->catalogueDerived = true;
    // Passing the provider directly bypasses the hook, and a catalogue-derived provider still
    // yields no bundles or army rules.
    const auto data = test::runTask(DetachmentUtils::loadDetachmentReferenceData({u"Gladius"_qs}, std::nullopt, provider));
    EXPECT_TRUE(data.bundles.isEmpty());
    EXPECT_TRUE(data.armyRules.isEmpty());
}

TEST_F(DetachmentReferenceTest, PacksOverlayOfficialContent)
{
    homebrew->pack = HomebrewPackView{u"Imperium - Adeptus Astartes - Pack [Homebrew]"_qs, false, {}, {u"Gladius"_qs}};
    auto data = test::runTask(
        DetachmentUtils::loadDetachmentReferenceData({u"Gladius"_qs}, u"Imperium - Adeptus Astartes - Pack [Homebrew]"_qs));
    // The pack is not ahead, so its extra stratagem is appended after the official one.
    EXPECT_EQ(names(data.bundles[0].stratagems), (QStringList{u"Shared Stratagem"_qs, u"Pack Only"_qs}));

    // Ahead of the reference with a stamp that differs: the official content stands.
    homebrew->pack->aheadOfReference = true;
    // Detachment stamp keys are detachment: followed by the lowercased name.
    homebrew->pack->referenceStamps.insert(u"detachment:gladius"_qs, u"old"_qs);
    data = test::runTask(
        DetachmentUtils::loadDetachmentReferenceData({u"Gladius"_qs}, u"Imperium - Adeptus Astartes - Pack [Homebrew]"_qs));
    EXPECT_EQ(names(data.bundles[0].stratagems), QStringList{u"Shared Stratagem"_qs});
    EXPECT_EQ(data.bundles[0].rules.front().name, u"Combat Doctrines");

    // The stamp matches the official content: the pack's content replaces it.
    homebrew->pack->referenceStamps.insert(u"detachment:gladius"_qs, u"Combat Doctrines+Shared Stratagem"_qs);
    // The army stamp matches as well, so the pack's army rule also replaces the official ones.
    homebrew->pack->referenceStamps.insert(u"army"_qs, u"Faction Rule"_qs);
    data = test::runTask(
        DetachmentUtils::loadDetachmentReferenceData({u"Gladius"_qs}, u"Imperium - Adeptus Astartes - Pack [Homebrew]"_qs));
    EXPECT_EQ(names(data.bundles[0].stratagems), QStringList{u"Pack Stratagem"_qs});
    EXPECT_EQ(data.bundles[0].rules.front().name, u"Pack Rule");
    EXPECT_EQ(data.armyRules.front().name, u"Pack Army Rule");
}

TEST_F(DetachmentReferenceTest, Dispositions)
{
    provider->dispositions.insert(u"Gladius"_qs, {u"Vanguard"_qs});
    provider->dispositions.insert(u"Firestorm"_qs, {u"Vanguard"_qs, u"Assault"_qs});
    homebrew->packDispositions.insert(u"Official Without"_qs, {u"From Registry"_qs});
    homebrew->packDispositions.insert(u"Pack [HB]"_qs, {u"Pack Disposition"_qs});
    // An empty name gives an empty list.
    EXPECT_EQ(test::runTask(DetachmentUtils::dispositionsForDetachment(u""_qs, provider)), QStringList());
    // The provider has nothing for this name, so the pack registry answers.
    EXPECT_EQ(test::runTask(DetachmentUtils::dispositionsForDetachment(u"Official Without"_qs, provider)),
              QStringList{u"From Registry"_qs});
    EXPECT_EQ(test::runTask(DetachmentUtils::dispositionsForDetachment(u"Pack [HB]"_qs, provider)),
              QStringList{u"Pack Disposition"_qs});
    // A homebrew name goes straight to the pack, and the provider is not asked.
    EXPECT_FALSE(provider->asked.contains(u"dispositions:Pack [HB]"_qs));
    EXPECT_EQ(test::runTask(DetachmentUtils::dispositionForDetachment(u"Gladius"_qs, provider)), u"Vanguard"_qs);
    // A single disposition is the answer; two or more give none.
    EXPECT_EQ(test::runTask(DetachmentUtils::dispositionForDetachment(u"Firestorm"_qs, provider)), std::nullopt);

    // Builds a list with one force whose single Detachment selection holds one child per given
    // name.
    const auto pick = [](const QStringList &children) {
        auto detachment = test::makeSelection(u"d"_qs, u"d"_qs);
        detachment->name = u"Detachment"_qs;
        for (const QString &child : children) {
            auto made = test::makeSelection(child, child);
            made->name = child;
            test::addChild(*detachment, made);
        }
        auto force = std::make_shared<Force>();
        force->selections = {detachment};
        return ArmyList(ArmyList::Fields{.gameSystemId = u"wh40k-11e"_qs, .forces = {force}});
    };
    EXPECT_EQ(test::runTask(DetachmentUtils::resolveListDisposition(pick({u"Gladius"_qs}), provider)), u"Vanguard"_qs);
    provider->asked.clear();
    EXPECT_EQ(test::runTask(DetachmentUtils::resolveListDisposition(pick({u"Gladius"_qs, u"Firestorm"_qs}), provider)),
              std::nullopt);
    // With two detachments the answer is none, decided before any provider query.
    EXPECT_TRUE(provider->asked.isEmpty());
}

TEST_F(DetachmentReferenceTest, HomebrewReferenceStamps)
{
    // Names are trimmed and lowercased for the key and empty names are skipped, yet the provider
    // is asked with the name as given: only the stratagem stored under ' Gladius ' reaches the
    // stamp, not the Combat Doctrines rule stored under Gladius.
    HomebrewPackView pack{u"Imperium - Adeptus Astartes - Pack"_qs, true, {}, {u" Gladius "_qs, u""_qs}};
    provider->stratagems.insert(u" Gladius "_qs, {Stratagem{u"s"_qs, u"S"_qs, {}}});
    const auto stamps = test::runTask(DetachmentUtils::computeHomebrewReferenceStamps(pack));
    ASSERT_TRUE(stamps);
    EXPECT_EQ(stamps->value(u"army"_qs), u"Faction Rule");
    EXPECT_EQ(stamps->value(u"detachment:gladius"_qs), u"S");
    EXPECT_EQ(stamps->size(), 2);

    provider->byFaction.clear();
    // Without faction rules there is no army stamp, and no result at all.
    EXPECT_EQ(test::runTask(DetachmentUtils::computeHomebrewReferenceStamps(pack)), std::nullopt);
}

} // namespace
} // namespace kestrine
