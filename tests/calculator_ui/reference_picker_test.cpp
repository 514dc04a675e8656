/*
 * Tests the reference picker flows: ordering and filtering the unit search, asking for a size only
 * when there is a choice, building through the list-defaults worker behind a delayed progress
 * dialog, letting a saved default decide the size, choosing a leader, and the message shown for
 * each failure. Each flow is started as a StartedTask. Events are pumped so its dialogs appear,
 * the dialogs are driven through their object names, and the test then finishes the task and
 * checks the pick and the recorded message bars.
 */
#include "picker_fixture.h"

#include "calculator/mathhammer_list_defaults_builder.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Pick = StartedTask<std::optional<MathhammerReferencePick>>;

// A datasheet with two compositions, 5 models for 80 points and 10 models for 160, one miniature,
// one weapon and a default loadout. Only with factions set does it carry faction keywords, and
// without them the worker is never asked.
Json twoSizes(bool factions)
{
    Json sheet = Json::parse(R"({
      "unitComposition": [{"miniatures": [{"id": "m", "name": "Marine", "min": 5, "max": 5}], "points": 80},
                          {"miniatures": [{"id": "m", "name": "Marine", "min": 10, "max": 10}], "points": 160}],
      "miniatures": [{"id": "m", "name": "Marine", "T": "4", "W": "2", "Sv": "3+"}],
      "weapons": [{"id": "w", "name": "Bolt rifle", "profiles": [{"range": "24\"", "attacks": "2"}]}],
      "defaultLoadouts": [{"miniatureId": "m", "items": [{"wargearItemId": "w", "count": 1}]}]
    })");
    if (factions)
        sheet["factionKeywords"] = Json::array({"Adeptus Astartes"});
    return sheet;
}

// Removing the second composition leaves only the 5-model, 80-point size.
Json oneSize()
{
    Json sheet = twoSizes(false);
    sheet["unitComposition"].erase(1);
    return sheet;
}

// Rebuilds a unit named "Broken" with no model count and reduces the result to whether a pick came
// back, so the failure cases below can all be checked as one bool.
QCoro::Task<bool> rebuildGives(std::shared_ptr<ReferencePickerView> view, QString id, ReferencePickerSettings settings)
{
    const Unit unit = referenceUnit(id, QStringLiteral("Broken"));
    const std::optional<MathhammerReferencePick> built =
        co_await reference_picker::rebuild(view, unit, QStringLiteral("wh40k-10e"), std::nullopt, true, settings);
    co_return built.has_value();
}

QCoro::Task<bool> leaderGives(std::shared_ptr<ReferencePickerView> view, QString id, ReferencePickerSettings settings)
{
    // The source holds only a unitId, with no kind or model count.
    Json source = Json::object();
    source["unitId"] = id;
    const std::optional<MathhammerLeaderPick> built =
        co_await reference_picker::pickLeader(view, source, QStringLiteral("wh40k-10e"), settings);
    co_return built.has_value();
}

QCoro::Task<bool> pickGives(std::shared_ptr<ReferencePickerView> view, ReferencePickerSettings settings)
{
    const std::optional<MathhammerReferencePick> picked =
        co_await reference_picker::pick(view, QStringLiteral("wh40k-10e"), QStringLiteral("T"), true, settings);
    co_return picked.has_value();
}

// Joins the texts of all labels in the row with '/', so a Legends unit reads as "Unit 1/Legends".
QString rowText(QListWidget *list, int row)
{
    const QList<QLabel *> labels = list->itemWidget(list->item(row))->findChildren<QLabel *>();
    QStringList texts;
    for (const QLabel *label : labels)
        texts.append(label->text());
    return texts.join(u'/');
}

// Seventy generic units, with Unit 1 marked Legends, plus two units also listed under Space
// Marines. The saved opponent faction is Space Marines, so those two come first and the Legends
// unit comes last among all 72.
TEST_F(PickerTest, SearchListsTheOpponentsFactionFirstAndLegendsLast)
{
    QList<Unit> units;
    for (int i = 0; i < 70; ++i)
        units.append(referenceUnit(u"u"_s + QString::number(i), u"Unit "_s + QString::number(i), i == 1));
    units.append(referenceUnit(u"sm1"_s, u"Intercessor Squad"_s));
    units.append(referenceUnit(u"sm2"_s, u"Terminator Squad"_s));
    providers->provider->units = units;
    providers->provider->byFaction.insert(u"Space Marines"_s, {units[70], units[71]});
    OpponentListStore opponent(OpponentListStore::gameOf(u"wh40k-10e"_s));
    runTask(opponent.saveFactionDetachment(u"Space Marines"_s, {}, std::nullopt));

    const QList<Unit> ordered = runTask(reference_picker::loadReferenceUnits(u"wh40k-10e"_s));
    ASSERT_EQ(ordered.size(), 72);
    EXPECT_EQ(ordered[0].name, u"Intercessor Squad");
    EXPECT_EQ(ordered[1].name, u"Terminator Squad");
    EXPECT_EQ(ordered.last().name, u"Unit 1") << "Legends after everything";

    Pick pick(reference_picker::pick(view(), u"wh40k-10e"_s, u"Target from Reference"_s, true, settings));
    pump();
    auto *search = open<ReferenceSearchDialog>();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->windowTitle(), u"Target from Reference");
    EXPECT_EQ(search->searchField()->placeholderText(), u"Search units…");
    EXPECT_TRUE(search->searchField()->hasFocus() || QApplication::focusWidget() == search->searchField());
    // Only 60 of the 72 units are listed before anything is typed.
    EXPECT_EQ(search->list()->count(), 60);
    EXPECT_EQ(rowText(search->list(), 0), u"Intercessor Squad");
    saveScreenshot(*search, u"reference_search_wide"_s);
    // The padded, upper-case "  SQUAD " still matches both squads.
    QTest::keyClicks(search->searchField(), u"  SQUAD "_s);
    EXPECT_EQ(search->list()->count(), 2);
    search->searchField()->setText(u"unit 1"_s);
    // "unit 1" matches Unit 1 and Unit 10 to Unit 19, which makes 11 rows. Because Legends sorts
    // last, Unit 1 sits at row 10.
    EXPECT_EQ(search->list()->count(), 11);
    EXPECT_EQ(rowText(search->list(), 10), u"Unit 1/Legends");
    search->reject();
    ASSERT_TRUE(pick.finish());
    EXPECT_FALSE(pick.value());
    EXPECT_TRUE(bars.bars.empty()) << "cancelling shows nothing";

    window.resize(360, 640);
    Pick narrow(reference_picker::pick(view(), u"wh40k-10e"_s, u"Attacker from Reference"_s, true, settings));
    pump();
    auto *narrowSearch = open<ReferenceSearchDialog>();
    ASSERT_NE(narrowSearch, nullptr);
    EXPECT_LE(narrowSearch->width(), 360);
    saveScreenshot(*narrowSearch, u"reference_search_narrow"_s);
    // Intercessor Squad has no datasheet, so the provider returns an empty object and the pick
    // ends with the import failure bar.
    narrowSearch->list()->itemClicked(narrowSearch->list()->item(0));
    ASSERT_TRUE(narrow.finish());
    EXPECT_FALSE(narrow.value()) << "the chosen unit has no datasheet";
    EXPECT_EQ(bars.last(), u"Import failed|Could not read stats for Intercessor Squad."_s);
}

TEST_F(PickerTest, SizesAreAskedOnlyWhenThereIsAChoice)
{
    providers->provider->details.insert(u"one"_s, oneSize());
    providers->provider->details.insert(u"two"_s, twoSizes(false));

    // With one size there is no dialog. The pick is built from the datasheet at 5 models, with an
    // id of the form ref:unit:models and no catalogue.
    Pick single(reference_picker::rebuild(view(), referenceUnit(u"one"_s, u"Solo Squad"_s), u"wh40k-10e"_s, {}, true, settings));
    ASSERT_TRUE(single.finish());
    const std::optional<MathhammerReferencePick> solo = single.value();
    ASSERT_TRUE(solo);
    EXPECT_EQ(solo->selection->id, u"ref:one:5");
    EXPECT_FALSE(solo->catalogue);
    EXPECT_TRUE(worker.requests.empty()) << "no faction keywords: the worker is never asked";

    Pick chosen(reference_picker::rebuild(view(), referenceUnit(u"two"_s, u"Duo Squad"_s), u"wh40k-10e"_s, {}, true, settings));
    pump();
    QWidget *picker = dialogNamed(u"referenceSizePicker"_s);
    ASSERT_NE(picker, nullptr);
    auto *sizes = picker->findChild<QListWidget *>(u"referenceSizes"_s);
    ASSERT_EQ(sizes->count(), 2);
    // Each size row shows its model count and points from the composition.
    EXPECT_EQ(sizes->item(0)->text(), u"5 models · 80 pts");
    EXPECT_EQ(sizes->item(1)->text(), u"10 models · 160 pts");
    saveScreenshot(*picker, u"reference_size_picker_wide"_s);
    window.resize(360, 640);
    pump();
    sizes->itemClicked(sizes->item(1));
    ASSERT_TRUE(chosen.finish());
    const std::optional<MathhammerReferencePick> large = chosen.value();
    ASSERT_TRUE(large);
    EXPECT_EQ(large->size.models, 10);
    EXPECT_EQ(MathhammerListDefaultsBuilder::modelCount(*large->selection), 10);
    EXPECT_EQ(large->source(), (Json{{"kind", "reference"}, {"unitId", "two"}, {"models", 10}, {"points", 160}}));

    // 7 matches neither 5 nor 10, so the smallest size is used without asking.
    Pick given(reference_picker::rebuild(view(), referenceUnit(u"two"_s, u"Duo Squad"_s), u"wh40k-10e"_s, 7, true, settings));
    ASSERT_TRUE(given.finish());
    EXPECT_EQ(given.value()->size.models, 5) << "a count no size has takes the smallest size";

    Pick narrow(reference_picker::rebuild(view(), referenceUnit(u"two"_s, u"Duo Squad"_s), u"wh40k-10e"_s, {}, true, settings));
    pump();
    QWidget *narrowPicker = dialogNamed(u"referenceSizePicker"_s);
    ASSERT_NE(narrowPicker, nullptr);
    saveScreenshot(*narrowPicker, u"reference_size_picker_narrow"_s);
    // Rejecting the size picker cancels the pick with no value.
    qobject_cast<QDialog *>(narrowPicker)->reject();
    ASSERT_TRUE(narrow.finish());
    EXPECT_FALSE(narrow.value());
}

TEST_F(PickerTest, ProgressShowsOnlyAfterItsDelayAndCanBeCancelled)
{
    providers->provider->details.insert(u"two"_s, twoSizes(true));
    // With faction keywords present, the worker is asked first with models 0, meaning no size has
    // been chosen yet.
    Pick quick(reference_picker::rebuild(view(), referenceUnit(u"two"_s, u"Duo Squad"_s), u"wh40k-10e"_s, {}, true, settings));
    pump();
    ASSERT_EQ(worker.requests.size(), 1u);
    EXPECT_EQ(worker.requests[0].models, 0);
    EXPECT_EQ(worker.requests[0].factions, QStringList{u"Adeptus Astartes"_s});
    // At 299 ms the progress dialog has not appeared; the worker answers before the delay runs
    // out.
    manual.advance(299ms);
    pump();
    EXPECT_EQ(dialogNamed(u"referenceBuildProgress"_s), nullptr);
    worker.answer(workerUnit(5));
    pump();
    // Built at 5 without a saved default: the size is still asked for, and 10 asks the worker again.
    QWidget *picker = dialogNamed(u"referenceSizePicker"_s);
    ASSERT_NE(picker, nullptr);
    auto *sizes = picker->findChild<QListWidget *>(u"referenceSizes"_s);
    // Row 0 is the 5-model size, which matches the first build, so no second request is made and
    // the catalogue comes from the worker.
    sizes->itemClicked(sizes->item(0));
    ASSERT_TRUE(quick.finish());
    EXPECT_EQ(worker.requests.size(), 1u) << "the first build already has 5 models";
    const std::optional<MathhammerReferencePick> fromWorker = quick.value();
    ASSERT_TRUE(fromWorker);
    EXPECT_EQ(fromWorker->selection->id, u"ref:two:5");
    EXPECT_EQ(fromWorker->catalogue, u"Imperium - Space Marines");

    // A second rebuild with 10 models; reaching the 300 ms delay shows the progress dialog titled
    // with the unit name.
    Pick slow(reference_picker::rebuild(view(), referenceUnit(u"two"_s, u"Duo Squad"_s), u"wh40k-10e"_s, 10, true, settings));
    pump();
    manual.advance(300ms);
    pump();
    QWidget *progress = dialogNamed(u"referenceBuildProgress"_s);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->findChild<QLabel *>()->text(), u"Building Duo Squad as a list would…");
    saveScreenshot(*progress, u"reference_build_progress"_s);
    // Escape does not close the progress dialog; only its cancel button ends the wait.
    QTest::keyClick(progress, Qt::Key_Escape);
    pump();
    EXPECT_TRUE(progress->isVisible()) << "the back action does not close it";
    worker.answer(std::nullopt);
    pump();
    EXPECT_EQ(dialogNamed(u"referenceBuildProgress"_s), nullptr);
    // Requests so far: 0 from the first pick, then two from this one. The first of these two gets
    // nothing back, so the worker is asked again at 10 models with empty unit defaults.
    ASSERT_EQ(worker.requests.size(), 3u) << "at 10 models the worker is asked again";
    EXPECT_EQ(worker.requests[2].models, 10);
    EXPECT_EQ(worker.requests[2].unitDefaults, Json::object());
    manual.advance(300ms);
    pump();
    progress = dialogNamed(u"referenceBuildProgress"_s);
    ASSERT_NE(progress, nullptr);
    // Cancelling the build falls back to the datasheet build at 10 models, with no catalogue.
    QTest::mouseClick(progress->findChild<QPushButton *>(u"cancelBuild"_s), Qt::LeftButton);
    ASSERT_TRUE(slow.finish());
    const std::optional<MathhammerReferencePick> fallback = slow.value();
    ASSERT_TRUE(fallback);
    EXPECT_FALSE(fallback->catalogue) << "cancelled: the datasheet build";
    EXPECT_EQ(MathhammerListDefaultsBuilder::modelCount(*fallback->selection), 10);
    // The last worker build is still waiting after the cancel; answering it lets that coroutine
    // run to its end inside the test.
    worker.answer(workerUnit(10));
    pump();
}

TEST_F(PickerTest, ASavedDefaultDecidesTheSize)
{
    providers->provider->details.insert(u"two"_s, twoSizes(true));
    // Every build answers at once with a 7-model saved default.
    worker.autoAnswer = workerUnit(7, true);
    Pick pick(reference_picker::rebuild(view(), referenceUnit(u"two"_s, u"Duo Squad"_s), u"wh40k-10e"_s, 10, true, settings));
    ASSERT_TRUE(pick.finish());
    const std::optional<MathhammerReferencePick> built = pick.value();
    ASSERT_TRUE(built);
    // The saved default overrides the requested 10. Its size takes 7 models and 140 points from
    // the worker unit, with no miniatures, after a single request.
    EXPECT_EQ(built->size.models, 7);
    EXPECT_EQ(built->size.points, 140);
    EXPECT_TRUE(built->size.miniatures.empty());
    EXPECT_EQ(built->selection->id, u"ref:two:7");
    EXPECT_EQ(worker.requests.size(), 1u);

    // An engaged outer holding an empty inner: each build now ends at once with nothing.
    worker.autoAnswer = std::optional<ListDefaultsUnit>();
    // With the saved-defaults argument false, only the 5-model sized build is requested. The
    // worker gives nothing, so the datasheet build is used.
    Pick plain(reference_picker::rebuild(view(), referenceUnit(u"two"_s, u"Duo Squad"_s), u"wh40k-10e"_s, 5, false, settings));
    ASSERT_TRUE(plain.finish());
    ASSERT_EQ(worker.requests.size(), 2u) << "without saved defaults only the sized build is asked";
    EXPECT_EQ(worker.requests[1].models, 5);
    const std::optional<MathhammerReferencePick> fromSheet = plain.value();
    ASSERT_TRUE(fromSheet);
    EXPECT_FALSE(fromSheet->catalogue) << "the worker gave nothing: the datasheet build";
}

TEST_F(PickerTest, LeaderChoice)
{
    providers->provider->units = {referenceUnit(u"squad"_s, u"Duo Squad"_s), referenceUnit(u"cap"_s, u"Captain"_s),
                                  referenceUnit(u"lt"_s, u"Lieutenant"_s)};
    Json squad = twoSizes(false);
    // The third entry has no id, so only two leader buttons appear, and leader1 is the Lieutenant.
    squad["leadersCanLeadThis"] = Json::parse(R"([{"id": "cap", "name": "Captain"}, {"id": "lt", "name": "Lieutenant"}, {"name": "No id"}])");
    providers->provider->details.insert(u"squad"_s, squad);
    providers->provider->details.insert(u"cap"_s, oneSize());
    providers->provider->details.insert(u"lt"_s, oneSize());

    StartedTask<std::optional<MathhammerLeaderPick>> chosen(reference_picker::pickLeader(
        view(), Json{{"kind", "reference"}, {"unitId", "squad"}, {"models", 10}}, u"wh40k-10e"_s, settings));
    pump();
    QWidget *choice = dialogNamed(u"referenceLeaderChoice"_s);
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->findChildren<QPushButton *>().size(), 2) << "an entry without an id is no leader";
    saveScreenshot(*choice, u"reference_leader_choice"_s);
    QTest::mouseClick(choice->findChild<QPushButton *>(u"leader1"_s), Qt::LeftButton);
    ASSERT_TRUE(chosen.finish());
    const std::optional<MathhammerLeaderPick> result = chosen.value();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->leaderName, u"Lieutenant");
    EXPECT_EQ(result->unitName, u"Duo Squad");
    // Members are the led unit at its source's 10 models, then the leader at its only size of 5,
    // with ids built as ref:unit:models.
    ASSERT_EQ(result->members.size(), 2u);
    EXPECT_EQ(result->members[0]->id, u"ref:squad:10");
    EXPECT_EQ(result->members[1]->id, u"ref:lt:5");
    EXPECT_EQ(result->leaderSource["unitId"], "lt");
}

TEST_F(PickerTest, FailureMessages)
{
    struct Case
    {
        std::string name;
        std::function<void()> arrange;
        std::function<QCoro::Task<bool>()> act;
        QString shown;
    };
    // Each call makes a new task, so a case's action starts only inside the loop, after its
    // arrange step has run.
    const auto rebuildOf = [this](const QString &id) {
        return [this, id] { return rebuildGives(view(), id, settings); };
    };
    const auto leaderOf = [this](const QString &id) {
        return [this, id] { return leaderGives(view(), id, settings); };
    };
    const std::vector<Case> cases{
        {"no units", [] {}, [this] { return pickGives(view(), settings); },
         u"Reference unavailable|Could not load reference units for this edition."_s},
        {"unreadable datasheet", [this] { providers->provider->failDetails.insert(u"bad"_s); }, rebuildOf(u"bad"_s),
         u"Import failed|Could not read stats for Broken."_s},
        {"empty datasheet", [] {}, rebuildOf(u"empty"_s), u"Import failed|Could not read stats for Broken."_s},
        {"no leaders", [this] { providers->provider->details.insert(u"lonely"_s, oneSize()); }, leaderOf(u"lonely"_s),
         u"No leaders|No leader in Reference can lead this unit."_s},
        {"leader missing", [this] {
             Json sheet = oneSize();
             sheet["leadersCanLeadThis"] = Json::parse(R"([{"id": "ghost", "name": "Ghost"}])");
             providers->provider->details.insert(u"led"_s, sheet);
         },
         leaderOf(u"led"_s), u"Add leader failed|Could not read Ghost from Reference."_s},
    };
    // The cases share one fixture, so what each arrange adds stays for later cases, and bars.last
    // checks the newest bar. "no units" gets an empty list because units was never filled, and
    // "empty datasheet" reads an id with no datasheet.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_FALSE(runTask(c.act()));
        EXPECT_EQ(bars.last(), c.shown);
    }
    // Bar 0 comes from "no units" and bar 3 from "no leaders", which is shown with Normal style
    // rather than Error.
    EXPECT_EQ(bars.bars[0].style, MessageBar::Style::Error);
    EXPECT_EQ(bars.bars[3].style, MessageBar::Style::Normal) << "\"No leaders\" is no error";
}

} // namespace
} // namespace kestrine::test
