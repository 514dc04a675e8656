/*
 * Tests how MathhammerScreenModel handles custom targets: adding them up to a limit and saving
 * them to MathhammerTargetStore, editing and deleting them by id, leader look-ups and leader
 * attachment, and reversing a unit target so the unit it stands for becomes the attacker. Each
 * test starts a model from the fixture's arguments and drives its asynchronous calls with runTask.
 * processEvents lets queued work run before the store or the look-up results are checked.
 * Resolvers stand in for unit resolution by matching selectionId against a fixed list, and notices
 * the model emits are collected as "title | text".
 */
#include "screen_model_fixture.h"

#include "calculator/mathhammer_target_store.h"
#include "calculator/mathhammer_unit_sources.h"
#include "dice/mathhammer_target.h"

#include <QPointer>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;
using test::processEvents;
using test::runTask;

// An ownList source pointing at one selection id; this is the shape the resolvers read and that
// sameMathhammerUnitSource compares.
Json ownSource(const QString &id)
{
    return {{"kind", "ownList"}, {"selectionId", id}};
}

// Attacker names in order, so the attacker list can be compared with an expected QStringList.
QStringList namesOf(const std::vector<MathhammerAttacker> &units)
{
    QStringList names;
    for (const MathhammerAttacker &unit : units)
        names.append(unit.name());
    return names;
}

// Names of the custom targets as saved, read back in stored order; the second member of the load
// result is the target list.
QStringList storedNames()
{
    QStringList names;
    for (const Json &target : MathhammerTargetStore::loadCustomTargets().second)
        names.append(jsonString(target, "name"));
    return names;
}

// Fake leader look-up: only unit id "led" has a leader (c1), and every other id answers an empty
// list.
QCoro::Task<QList<MathhammerLeaderEntry>> leadersOf(QString id)
{
    if (id == u"led")
        co_return QList<MathhammerLeaderEntry>{{u"c1"_s, u"Captain"_s}};
    co_return QList<MathhammerLeaderEntry>{};
}

// The display map of a target by its name.
Json shown(const MathhammerScreenModel &model, const QString &name)
{
    for (const Json &target : model.targetDefinitions()) {
        if (jsonString(target, "name") == name)
            return target;
    }
    // A missing name fails the current test but still returns an empty object, so the caller can
    // keep running.
    ADD_FAILURE() << "no target " << name.toStdString();
    return Json::object();
}

class CustomTargetsTest : public test::ScreenModelTest
{
protected:
    // An ownList attacker built from a single Selection with the fixture's rifle profile; its
    // entry id is "e-" followed by the given id.
    MathhammerAttacker unit(const QString &id, const QString &name)
    {
        auto selection = std::make_shared<Selection>(id, name, u"e-"_s + id, 1);
        return MathhammerAttacker(selection, MathhammerUnitSource::ownList, {rifle}, {}, {selection});
    }

    // A resolver over the given units, keyed by selection id.
    MathhammerScreenModel::UnitResolver resolverOver(std::vector<MathhammerAttacker> units)
    {
        // Captures the units by value, so the resolver still works after the caller's vector is
        // gone.
        return [units](Json source) -> QCoro::Task<std::optional<MathhammerAttacker>> {
            return resolveFrom(units, std::move(source));
        };
    }

    // Linear scan on selectionId. When ids repeat, the last match wins; with no match the optional
    // is empty, which the reversal tests treat as an unavailable unit.
    static QCoro::Task<std::optional<MathhammerAttacker>> resolveFrom(std::vector<MathhammerAttacker> units, Json source)
    {
        std::optional<MathhammerAttacker> found;
        for (const MathhammerAttacker &candidate : units) {
            if (candidate.id() == jsonString(source, "selectionId"))
                found = candidate;
        }
        co_return found;
    }

    // One "title | text" entry per notice signal, so tests can check the last notice or count
    // them.
    std::vector<QString> notices;
    void listen(MathhammerScreenModel &model)
    {
        QObject::connect(&model, &MathhammerScreenModel::notice,
                         [this](const QString &title, const QString &text) { notices.push_back(title + u" | "_s + text); });
    }
};

TEST_F(CustomTargetsTest, AddedTargetsReachTheStoreAndStopAtTheLimit)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    // Called before the add so that targetOrder is already set; the check below dereferences it
    // and expects the new "custom_" + id key inside.
    model->reorderTargets(0, 0);
    // A new custom target is numbered from 1, has save 6, no hit modifier and no keywords, and
    // gets a fresh id. The return value is its index.
    const std::optional<int> first = model->addNewCustomTarget();
    ASSERT_EQ(first, 0);
    const Json &added = model->targetInputs().customTargets.front();
    EXPECT_EQ(jsonString(added, "name"), u"Custom Target 1");
    EXPECT_EQ(added["save"], 6);
    EXPECT_EQ(added["hitModifierOption"], "none");
    EXPECT_TRUE(added["keywords"].empty());
    const QString id = jsonString(added, "id");
    EXPECT_FALSE(id.isEmpty());
    EXPECT_TRUE(model->targetInputs().targetOrder->contains(u"custom_"_s + id)) << "an existing order takes the new id";

    // The "id" passed in is replaced by a generated one, which becomes the first key; index 1
    // because one target already exists.
    const std::optional<int> second =
        runTask(model->addUnitTarget({{"id", "ignored"}, {"name", "Scouts"}, {"number", 5}, {"source", ownSource(u"u-9"_s)}}));
    ASSERT_EQ(second, 1);
    const Json &unitTarget = model->targetInputs().customTargets[1];
    EXPECT_EQ(unitTarget.begin().key(), "id") << "the id comes first";
    EXPECT_NE(jsonString(unitTarget, "id"), u"ignored");
    processEvents();
    EXPECT_EQ(storedNames(), (QStringList{u"Custom Target 1"_s, u"Scouts"_s}));

    // Fills to the limit, which is 10 custom targets; after that both add paths return nothing.
    while (model->canAddTarget())
        ASSERT_TRUE(model->addNewCustomTarget());
    EXPECT_EQ(model->targetInputs().customTargets.size(), 10u);
    EXPECT_FALSE(model->addNewCustomTarget());
    EXPECT_FALSE(runTask(model->addUnitTarget({{"name", "One too many"}})));
    // Hiding does not free a slot: the hidden target still counts toward the limit and all 10 stay
    // in the store.
    model->hideTarget(shown(*model, u"Scouts"_s));
    EXPECT_FALSE(model->canAddTarget()) << "hidden targets count toward the limit";
    processEvents();
    EXPECT_EQ(storedNames().size(), 10);
}

TEST_F(CustomTargetsTest, EditsAndDeletionsFindTheirTargetByIdAgain)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    ASSERT_TRUE(model->addNewCustomTarget());
    ASSERT_TRUE(model->addNewCustomTarget());
    // The ids are read before any deletion, because the deletion shifts the indexes.
    const QString firstId = jsonString(model->targetInputs().customTargets[0], "id");
    const QString secondId = jsonString(model->targetInputs().customTargets[1], "id");

    // The first goes while the second's editor is open: the edit still lands on the second.
    EXPECT_TRUE(runTask(model->deleteCustomTarget(0, firstId)));
    Json edited = model->targetInputs().customTargets[0];
    edited["name"] = "Renamed";
    // Index 1 is stale after the deletion; the id lets the model find the target, now at index 0,
    // and keep the edit.
    EXPECT_TRUE(runTask(model->storeEditedTarget(1, secondId, edited)));
    ASSERT_EQ(model->targetInputs().customTargets.size(), 1u);
    EXPECT_EQ(jsonString(model->targetInputs().customTargets[0], "name"), u"Renamed");

    // A target deleted elsewhere while its editor is open takes no edit and no second deletion.
    EXPECT_TRUE(runTask(model->deleteCustomTarget(0, secondId)));
    // Once the target is gone, both a late edit and a repeat deletion return false instead of
    // touching another target.
    EXPECT_FALSE(runTask(model->storeEditedTarget(0, secondId, edited)));
    EXPECT_FALSE(runTask(model->deleteCustomTarget(0, secondId)));
    EXPECT_TRUE(model->targetInputs().customTargets.empty());
    processEvents();
    EXPECT_TRUE(storedNames().isEmpty());
}

TEST_F(CustomTargetsTest, AnEditThatLeavesNoCharacterGroupDropsTheLeaders)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    // A reference unit whose source already carries one leader.
    Json source = {{"kind", "reference"}, {"unitId", "u1"}, {"leaders", Json::array({{{"kind", "reference"}, {"unitId", "c1"}}})}};
    ASSERT_TRUE(runTask(model->addUnitTarget({{"name", "Squad"}, {"source", source}})));
    const QString id = jsonString(model->targetInputs().customTargets[0], "id");

    TargetGroup body;
    body.name = u"Body"_s;
    body.models = 5;
    // copyWith copies the body group and then applies the lambda, which gives a one-model
    // character group.
    TargetGroup leader = body.copyWith([](TargetGroup &g) {
        g.name = u"Captain"_s;
        g.models = 1;
        g.character = true;
    });
    struct Case
    {
        const char *name;
        std::vector<TargetGroup> groups;
        bool keepsLeaders;
    };
    // The leaders survive only while the edited groups still include a character group; two plain
    // groups, or a single group, drop "leaders" from the source.
    for (const Case &c : {Case{"a character group stays", {body, leader}, true},
                          Case{"two plain groups", {body, body}, false}, Case{"one group", {body}, false}}) {
        SCOPED_TRACE(c.name);
        Json edited = MathhammerTarget::withGroups(model->targetInputs().customTargets[0], c.groups);
        // The original source is put back on every pass, so each case starts with its leaders
        // present.
        edited["source"] = source;
        ASSERT_TRUE(runTask(model->storeEditedTarget(0, id, edited)));
        EXPECT_EQ(model->targetInputs().customTargets[0]["source"].contains("leaders"), c.keepsLeaders);
    }
}

TEST_F(CustomTargetsTest, LeaderLookUpRunsOncePerReferenceUnit)
{
    int lookUps = 0;
    MathhammerScreenModel::Environment env = environment();
    // Counts every look-up. The answers come from leadersOf, so only "led" has a leader.
    env.leadersFor = [&lookUps](QString unitId) {
        ++lookUps;
        return leadersOf(std::move(unitId));
    };
    MathhammerScreenModel model(env);
    ASSERT_TRUE(runTask(model.start(arguments())));
    const Json reference = {{"kind", "reference"}, {"unitId", "led"}};
    // Five kinds of target: a reference unit with a possible leader, a reference unit with none,
    // an ownList unit, a reference unit that is already led, and a hand-made target with no
    // source.
    for (const Json &target : {Json{{"name", "Led"}, {"source", reference}},
                               Json{{"name", "Alone"}, {"source", {{"kind", "reference"}, {"unitId", "alone"}}}},
                               Json{{"name", "Listed"}, {"source", ownSource(u"u1"_s)}},
                               Json{{"name", "Has one"},
                                    {"source", {{"kind", "reference"}, {"unitId", "led2"}, {"leaders", Json::array({reference})}}}},
                               Json{{"name", "Hand made"}}})
        ASSERT_TRUE(runTask(model.addUnitTarget(target)));

    int changes = 0;
    QObject::connect(&model, &MathhammerScreenModel::changed, [&changes] { ++changes; });
    // The first query only starts the look-up, and the answer arrives during processEvents.
    EXPECT_FALSE(model.canAddLeader(shown(model, u"Led"_s))) << "not before the look-up answered";
    processEvents();
    EXPECT_EQ(lookUps, 1);
    EXPECT_GE(changes, 1) << "the answer rebuilds the view";
    EXPECT_TRUE(model.canAddLeader(shown(model, u"Led"_s)));
    EXPECT_FALSE(model.canAddLeader(shown(model, u"Alone"_s)));
    processEvents();
    // Alone's look-up came back empty, so it stays false even after the answer is in.
    EXPECT_FALSE(model.canAddLeader(shown(model, u"Alone"_s))) << "no reference leader can lead it";
    for (const char *name : {"Listed", "Has one", "Hand made"})
        EXPECT_FALSE(model.canAddLeader(shown(model, QString::fromLatin1(name)))) << name;
    EXPECT_FALSE(model.canAddLeader(model.targetDefinitions().front())) << "a standard target";
    processEvents();
    // The two look-ups are for Led and Alone. Asking again, or asking about the other targets,
    // starts none.
    EXPECT_EQ(lookUps, 2) << "only reference units without a leader are looked up";
}

TEST_F(CustomTargetsTest, AnAttachedLeaderKeepsWhatTheUserSet)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    const Json source = {{"kind", "reference"}, {"unitId", "u1"}, {"models", 5}};
    const Json keywords = Json::array({"Infantry", "Custom"});
    // Two targets with the same source: one keeps the unit's own name, the other has a name the
    // user set, plus a hit modifier and keywords.
    for (const char *name : {"Intercessor Squad", "My squad"})
        ASSERT_TRUE(runTask(model->addUnitTarget(
            {{"name", name}, {"source", source}, {"hidden", false}, {"hitModifierOption", "always"}, {"keywords", keywords}})));

    MathhammerLeaderPick pick;
    pick.unitName = u"Intercessor Squad"_s;
    pick.leaderName = u"Captain"_s;
    pick.leaderSource = {{"kind", "reference"}, {"unitId", "c1"}, {"models", 1}};
    auto body = std::make_shared<Selection>(u"ref:u1:5"_s, u"Intercessor Squad"_s, u"e1"_s, 5);
    auto captain = std::make_shared<Selection>(u"ref:c1:1"_s, u"Captain"_s, u"e2"_s, 1);
    pick.members = {body, captain};
    // The same pick is attached to both targets. The first takes the name
    // MathhammerUnitSources::target builds for the members with its "+ Captain" fallback, and the
    // second keeps its user name.
    for (const QString &name : {u"Intercessor Squad"_s, u"My squad"_s})
        runTask(model->attachLeader(shown(*model, name), pick));

    const Json &unnamed = model->targetInputs().customTargets[0];
    const Json &named = model->targetInputs().customTargets[1];
    EXPECT_EQ(jsonString(unnamed, "name"), MathhammerUnitSources::target(pick.members, u"Intercessor Squad + Captain"_s)["name"]
                                               .get<QString>());
    EXPECT_EQ(jsonString(named, "name"), u"My squad") << "a name the user gave survives";
    EXPECT_EQ(named["hitModifierOption"], "always");
    // The leader source is added to source "leaders". The user's hit modifier and keyword order
    // are kept, and id stays the first key.
    EXPECT_EQ(named["source"]["leaders"], Json::array({pick.leaderSource}));
    EXPECT_EQ(named["keywords"][0], "Infantry");
    EXPECT_EQ(named["keywords"][1], "Custom") << "the old keywords keep their order";
    EXPECT_EQ(named.begin().key(), "id");
}

class ReversalTest : public CustomTargetsTest
{
protected:
    void SetUp() override
    {
        // Every reversal test starts its own model and collects its notices.
        CustomTargetsTest::SetUp();
        model = started(arguments());
        listen(*model);
    }

    // A unit target of the list stands for the scouts, who then attack the squad.
    void reverseIntoScouts()
    {
        // Adds a unit target built from the scouts' selection and their sourceOf, then reverses it
        // with a resolver that knows only the scouts.
        const MathhammerAttacker scouts = unit(u"u-scouts"_s, u"Scouts"_s);
        ASSERT_TRUE(runTask(model->addUnitTarget(
            MathhammerUnitSources::target({scouts.selection()}, u"Scouts"_s, model->sourceOf(scouts)))));
        runTask(model->reverseTarget(shown(*model, u"Scouts"_s), resolverOver({scouts})));
    }

    std::unique_ptr<MathhammerScreenModel> model;
};

TEST_F(ReversalTest, AUnitTargetAttacksAndSwapsBack)
{
    // A count of 2 set by hand on the rifle profile; after the reversal countFor is back to 1.
    model->setCountOverride(profileKey(*rifle), 2);
    reverseIntoScouts();
    EXPECT_EQ(namesOf(model->attackers().units()), QStringList{u"Scouts"_s});
    ASSERT_FALSE(model->targetInputs().sessionTargets.empty());
    // The outgoing squad (the fixture's sq-1) becomes a session target whose id is its set id plus
    // "_0", where the set id starts "set_". It is listed first among the definitions.
    const Json &reversed = model->targetInputs().sessionTargets.front();
    const QString set = jsonString(reversed, "_reverseSet");
    EXPECT_TRUE(set.startsWith(u"set_"));
    EXPECT_EQ(jsonString(reversed, "id"), set + u"_0"_s);
    EXPECT_EQ(jsonString(reversed, "name"), u"Tactical Squad");
    EXPECT_TRUE(sameMathhammerUnitSource(reversed["source"], ownSource(u"sq-1"_s)));
    EXPECT_TRUE(model->targetDefinitions().front()["isSession"].get<bool>()) << "reversed targets come first";
    EXPECT_EQ(notices.back(), u"Reversed | Scouts is attacking Tactical Squad. Reverse again to swap back.");
    EXPECT_EQ(model->countFor(*rifle, model->computeFiring()), 1) << "a reversal drops the counts set by hand";

    // Reversing the reversed target brings the squad back; the scouts get no reversed target, since
    // their unit target still stands for them, and that unit target now swaps back to them.
    runTask(model->reverseTarget(model->targetDefinitions().front(), resolverOver({})));
    EXPECT_EQ(namesOf(model->attackers().units()), QStringList{u"Tactical Squad"_s});
    EXPECT_TRUE(model->targetInputs().sessionTargets.empty());
    ASSERT_EQ(model->reverseSetIds().size(), 1);
    EXPECT_NE(model->reverseSetIds().front(), set) << "the old set is gone, a new one holds the scouts";
    // The new set holds the scouts, so their unit target swaps back even though nothing can be
    // resolved.
    runTask(model->reverseTarget(shown(*model, u"Scouts"_s), resolverOver({})));
    EXPECT_EQ(namesOf(model->attackers().units()), QStringList{u"Scouts"_s}) << "found through its set, not resolved";
}

TEST_F(ReversalTest, RemovingEveryReversedTargetDropsItsSet)
{
    reverseIntoScouts();
    ASSERT_EQ(model->reverseSetIds().size(), 1);
    // Hiding the only reversed target empties sessionTargets, and with no target referring to it
    // the set is removed.
    model->hideTarget(model->targetDefinitions().front());
    EXPECT_TRUE(model->targetInputs().sessionTargets.empty());
    EXPECT_TRUE(model->reverseSetIds().isEmpty()) << "nothing refers to the set any more";
}

TEST_F(ReversalTest, AnUnavailableUnitChangesNothing)
{
    ASSERT_TRUE(runTask(model->addUnitTarget({{"name", "Gone"}, {"source", ownSource(u"u-gone"_s)}})));
    // The resolver cannot find u-gone, so the attackers stay the same, no session target is made
    // and one notice explains why.
    runTask(model->reverseTarget(shown(*model, u"Gone"_s), resolverOver({})));
    EXPECT_EQ(namesOf(model->attackers().units()), QStringList{u"Tactical Squad"_s});
    EXPECT_TRUE(model->targetInputs().sessionTargets.empty());
    EXPECT_EQ(notices.back(), u"Cannot reverse | Gone is not available here.");

    // The front definition is a standard target without a source; reversing it does nothing and
    // adds no second notice.
    runTask(model->reverseTarget(model->targetDefinitions().front(), resolverOver({})));
    EXPECT_EQ(notices.size(), 1u) << "a target without a source cannot be reversed";
}

TEST_F(ReversalTest, AScreenClosedDuringTheLookUpChangesNothing)
{
    ASSERT_TRUE(runTask(model->addUnitTarget({{"name", "Scouts"}, {"source", ownSource(u"u-scouts"_s)}})));
    const MathhammerAttacker found = unit(u"u-scouts"_s, u"Scouts"_s);
    QPointer<MathhammerScreenModel> watched(model.get());
    // Disposes the model before answering, as if the screen closed during the look-up; the
    // reversal then changes no attackers and emits no notice.
    MathhammerScreenModel::UnitResolver slow = [this, found](Json) -> QCoro::Task<std::optional<MathhammerAttacker>> {
        model->dispose();
        return resolveFrom({found}, ownSource(u"u-scouts"_s));
    };
    runTask(model->reverseTarget(shown(*model, u"Scouts"_s), slow));
    EXPECT_EQ(namesOf(model->attackers().units()), QStringList{u"Tactical Squad"_s});
    EXPECT_TRUE(notices.empty());
}

TEST_F(CustomTargetsTest, ARefillReplacesTheSessionTargets)
{
    MathhammerLaunchArgs args = MathhammerLaunchArgs::fromVariant(arguments()).value();
    // One session target passed in at launch, and a refill callback that records its arguments and
    // returns one target whose id is the prefix plus "1".
    args.sessionTargets = {{{"id", "opened"}, {"name", "From the pairing"}, {"source", ownSource(u"u-x"_s)}}};
    struct Call
    {
        MathhammerUnitSource side;
        QSet<QString> exclude;
        QString prefix;
        int taken;
    };
    std::vector<Call> calls;
    args.refillTargets = [&calls](MathhammerUnitSource side, const QSet<QString> &exclude, const QString &prefix, int taken) {
        calls.push_back({side, exclude, prefix, taken});
        return std::vector<Json>{{{"id", prefix + u"1"_s}, {"name", "Refill"}, {"source", ownSource(u"u-r"_s)}}};
    };
    std::unique_ptr<MathhammerScreenModel> model = started(args.toVariant());
    auto incoming = unit(u"u-in"_s, u"Incoming"_s);
    // Rebuilt as an opponentList attacker so the reversal swaps sides.
    incoming = MathhammerAttacker(incoming.selection(), MathhammerUnitSource::opponentList, {rifle}, {});
    ASSERT_TRUE(runTask(model->addUnitTarget({{"name", "Theirs"}, {"source", {{"kind", "opponentList"}, {"selectionId", "u-in"}}}})));
    const auto resolver = [incoming](Json) -> QCoro::Task<std::optional<MathhammerAttacker>> {
        return resolveFrom({incoming}, {{"selectionId", "u-in"}});
    };
    runTask(model->reverseTarget(shown(*model, u"Theirs"_s), resolver));

    // A single refill call for the outgoing side, excluding the outgoing selection, with taken 1
    // and a "set_…_fill" prefix. The session targets become the outgoing squad plus the refill,
    // replacing the launch target.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].side, MathhammerUnitSource::ownList) << "the side of the outgoing units";
    EXPECT_EQ(calls[0].exclude, QSet<QString>{u"sq-1"_s});
    EXPECT_EQ(calls[0].taken, 1);
    EXPECT_TRUE(calls[0].prefix.startsWith(u"set_") && calls[0].prefix.endsWith(u"_fill"));
    QStringList names;
    for (const Json &target : model->targetInputs().sessionTargets)
        names.append(jsonString(target, "name"));
    EXPECT_EQ(names, (QStringList{u"Tactical Squad"_s, u"Refill"_s})) << "the opened session target is gone";
}

} // namespace
} // namespace kestrine
