/*
 * Checks the unit detail pages: the datasheet page built from a provider's JSON, its chips,
 * late-answer handling, the recents overlay, a unit without a datasheet, leader links and keyword
 * search, and the catalogue page chosen by the tab's game. DatasheetProvider serves JSON per unit
 * id, can hold one id back 100 ms, counts loads and can fail army rules. DatasheetProviders
 * registers that one provider both as the per-edition providers and as the catalogue factory.
 * PickedGame reports a fixed game id. Most tests build a page on its own through page(), which
 * waits for its load to end.
 */
#include "reference_fixture.h"

#include "reference/ui/catalogue_reference_widgets.h"
#include "reference/ui/catalogue_unit_detail_screen.h"
#include "reference/ui/keyword_chip.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/reference_searchable_body.h"
#include "reference/ui/reference_unit_detail_screen.h"
#include "reference/datasheet_reading.h"
#include "reference/reference_recent_results.h"
#include "reference/edition_reference_source.h"
#include "reference/reference_search_result.h"
#include "shell/route_names.h"
#include "uikit/adaptive_layout.h"
#include "uikit/rule_dialog.h"

#include <QLineEdit>
#include <QPushButton>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// A captain's datasheet with every section filled.
Json captainDatasheet()
{
    // Several entries cover edge cases the tests check. Mystery has no description and Nameless
    // has no id. The lowercase faction ability points at an army rule id that matches nothing, yet
    // the test expects it to get the Oath of Moment text.
    return Json::parse(R"({
        "factionName": "Space Marines",
        "datasheet": {"name": "Captain", "M": "6\"", "T": 4, "SV": "3+", "W": 5, "LD": "6+", "OC": 1,
                      "baseSize": "40mm"},
        "invulnerableSaves": [{"save": "4+", "rules": "null"}],
        "weapons": [
            {"id": "w1", "name": "Bolt pistol", "profiles": [{"range": "12\"", "type": "Ranged", "attacks": 1,
                "ballisticSkill": "2+", "strength": 4, "armourPenetration": 0, "damage": 1,
                "abilities": [{"id": "a-pistol", "name": "Pistol", "description": "Shoot in engagement."}]}]},
            {"id": "w2", "name": "Power fist", "profiles": [{"range": "Melee", "attacks": 5, "weaponSkill": "2+",
                "strength": 8, "armourPenetration": -2, "damage": 2,
                "abilities": [{"id": "a-none", "name": "Mystery"}]}]}],
        "datasheetAbilities": [
            {"id": "d1", "name": "Rites of Battle", "abilityType": "datasheet", "description": "Once per **battle**."},
            {"id": "d2", "name": "Leader", "abilityType": "core", "description": "Can lead."},
            {"id": "d3", "name": "Oath of Moment", "abilityType": "faction", "armyRuleId": "ar-oath"}],
        "factionAbilities": [{"name": "oath of moment", "armyRuleId": "unknown"}],
        "subAbilities": [{"name": "Finest Hour", "datasheetAbilityId": "d1", "description": "Fight first."}],
        "wargearRules": ["This model can be equipped with:\n1 relic shield"],
        "wargearCosts": [{"name": "Relic shield", "points": 10}],
        "unitComposition": [{"points": 80, "miniatures": [{"name": "Captain", "count": "1"}]}],
        "pointsSteps": [{"stepAt": 2, "stepPoints": 10}],
        "unitsCanLead": [{"id": "u-int", "name": "Intercessor Squad"}, {"name": "Nameless"}],
        "keywords": ["Captain", "Character", "Infantry"],
        "keywordModelRestrictions": {"Captain": "Captain"}
    })");
}

class DatasheetProvider final : public EmptyReferenceProvider
{
public:
    // Every call is counted. For the held id the answer waits 100 ms through clock().sleep, and
    // the late-answer test releases it by advancing manualClock 150 ms. An unknown id gets an
    // empty object.
    QCoro::Task<Json> getUnitDetails(QString id) override
    {
        ++loads;
        if (id == held)
            co_await clock().sleep(100ms);
        Json copy = details.contains(id) ? details.value(id) : Json::object();
        co_return copy;
    }
    QCoro::Task<QList<ArmyRule>> getArmyRulesByFaction(QString) override
    {
        if (failArmyRules)
            throw std::runtime_error("army rules unreadable");
        // A single army rule, ar-oath, is the one that d3 links to.
        co_return QList<ArmyRule>{{u"ar-oath"_s, u"Oath of Moment"_s, u"Re-roll **hits**."_s}};
    }
    bool isCatalogueDerived() const override { return catalogue; }

    QHash<QString, Json> details;
    QString held;
    bool failArmyRules = false;
    bool catalogue = false;
    int loads = 0;
};

// One provider serves both interfaces, whatever edition or system is asked for.
class DatasheetProviders final : public ReferenceProviders, public CatalogueReferenceProviderFactory
{
public:
    explicit DatasheetProviders(std::shared_ptr<DatasheetProvider> provider)
        : _provider(std::move(provider))
    {}
    std::shared_ptr<ReferenceDataProvider> providerFor(const QString &) override { return _provider; }
    std::shared_ptr<ReferenceDataProvider> forSystem(const QString &) override { return _provider; }

private:
    std::shared_ptr<DatasheetProvider> _provider;
};

class PickedGame final : public ReferenceGameSelection
{
public:
    explicit PickedGame(QString id) { _picked.setValue(std::move(id)); }
    void restore(const Json &) override {}
    // Clearing sets an empty id, so picked() then reports no game.
    void clear() override { _picked.setValue(QString()); }
    const Rx<QString> &picked() const override { return _picked; }

private:
    Rx<QString> _picked;
};

class UnitPagesTest : public ReferenceFixture
{
protected:
    void SetUp() override
    {
        ReferenceFixture::SetUp();
        datasheets->details.insert(u"u-cap"_s, captainDatasheet());
        auto providers = std::make_shared<DatasheetProviders>(datasheets);
        Services::replace<ReferenceProviders>(providers);
        // The same object is registered under both services, so catalogue and edition lookups
        // reach the same details.
        Services::replace<CatalogueReferenceProviderFactory>(providers);
    }

    // A page on its own, shown at the size, once its load ended.
    std::unique_ptr<ReferenceUnitDetailScreen> page(const Unit &unit, QSize size = {500, 900})
    {
        auto screen = std::make_unique<ReferenceUnitDetailScreen>(unit, QString(), false);
        screen->resize(size);
        screen->show();
        // The expectation records a timeout, but the page is returned either way.
        EXPECT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
        processEvents();
        return screen;
    }

    std::shared_ptr<DatasheetProvider> datasheets = std::make_shared<DatasheetProvider>();
};

// Label texts come first and styled view texts after them, and the tests compare lists in that
// order.
QStringList textsOf(const QWidget *within, const QString &name)
{
    QStringList texts;
    for (QLabel *label : within->findChildren<QLabel *>(name))
        texts.append(label->text());
    for (StyledTextView *view : within->findChildren<StyledTextView *>(name))
        texts.append(view->plainText());
    return texts;
}

TEST_F(UnitPagesTest, TheDatasheetShowsItsSectionsInOrderInOneOrTwoColumns)
{
    setWide(true);
    Unit captain = unit(u"u-cap"_s, u"Captain"_s);
    // The raw composition holds a literal backslash-n between a heading and one line; the only
    // composition line expected is "1 Captain".
    captain.data["unitComposition"] = "Captain (1 model)\\n1 Captain";
    auto screen = page(captain);
    EXPECT_EQ(screen->sectionTitles(),
              (QStringList{u"Characteristics"_s, u"Invulnerable Save: 4+"_s, u"Ranged Weapons"_s, u"Melee Weapons"_s,
                           u"Abilities"_s, u"Rites of Battle"_s, u"Wargear Options"_s, u"Wargear Costs"_s,
                           u"Unit Composition"_s, u"Leader"_s, u"Keywords"_s}));
    ASSERT_NE(screen->columns(), nullptr);
    EXPECT_FALSE(screen->columns()->isTwoColumns());
    EXPECT_EQ(textsOf(screen.get(), u"compositionLine"_s), QStringList{u"1 Captain"_s});
    EXPECT_EQ(textsOf(screen.get(), u"baseSizeLine"_s), QStringList{u"Base Size: 40mm"_s});
    // stepAt 2 and stepPoints 10 produce the note about the 2nd and later units costing +10 pts.
    EXPECT_EQ(textsOf(screen.get(), u"pointsStepNote"_s),
              QStringList{u"Repeated units: the 2nd and subsequent units of this datasheet each cost +10 pts."_s});
    // The name and the cost are separated by two spaces.
    EXPECT_EQ(textsOf(screen.get(), u"wargearCost"_s), QStringList{u"Relic shield  +10 pts"_s});
    // The single entry in keywordModelRestrictions yields a single keyword group heading, Captain.
    EXPECT_EQ(textsOf(screen.get(), u"keywordGroupHeading"_s), QStringList{u"Captain"_s});
    EXPECT_EQ(textsOf(screen.get(), u"weaponName"_s), (QStringList{u"Bolt pistol"_s, u"Power fist"_s}));
    // Every label shows its text as written.
    for (QLabel *label : screen->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    saveScreenshot(*screen, u"reference_datasheet_narrow"_s);

    // At 1100 wide the page uses two columns and at 879 it falls back to one, so the switch lies
    // above 879.
    screen->resize(1100, 900);
    processEvents();
    EXPECT_TRUE(screen->columns()->isTwoColumns());
    saveScreenshot(*screen, u"reference_datasheet_wide"_s);
    screen->resize(879, 900);
    processEvents();
    EXPECT_FALSE(screen->columns()->isTwoColumns());
    // Restores the narrow setting for the tests that follow.
    setWide(false);
}

TEST_F(UnitPagesTest, AbilityChipsFindTheirDescriptionsAndChipsWithoutOneDoNothing)
{
    auto screen = page(unit(u"u-cap"_s, u"Captain"_s));
    QHash<QString, QString> descriptions;
    for (QPushButton *chip : screen->findChildren<QPushButton *>(u"abilityChip"_s))
        descriptions.insert(chip->text(), chip->property("description").toString());
    // Both the lowercase faction ability and the datasheet's faction ability resolve to the
    // ar-oath text.
    EXPECT_EQ(descriptions.value(u"oath of moment"_s), u"Re-roll **hits**."_s);
    EXPECT_EQ(descriptions.value(u"Oath of Moment"_s), u"Re-roll **hits**."_s);
    EXPECT_EQ(descriptions.value(u"Leader"_s), u"Can lead."_s);
    EXPECT_EQ(descriptions.value(u"Pistol"_s), u"Shoot in engagement."_s);
    // The default "absent" would come back if no such chip existed, so an empty string shows the
    // chip exists with no description.
    EXPECT_EQ(descriptions.value(u"Mystery"_s, u"absent"_s), QString());

    for (QPushButton *chip : screen->findChildren<QPushButton *>(u"abilityChip"_s)) {
        if (chip->text() == u"Mystery")
            chip->click();
    }
    processEvents();
    // A chip without a description opens no dialog.
    EXPECT_EQ(screen->findChild<RuleDialog *>(), nullptr);
    for (QPushButton *chip : screen->findChildren<QPushButton *>(u"abilityChip"_s)) {
        if (chip->text() == u"Pistol")
            chip->click();
    }
    RuleDialog *dialog = nullptr;
    // The dialog is looked up from the window, not from the page.
    ASSERT_TRUE(pumpUntil([&] { return (dialog = screen->window()->findChild<RuleDialog *>()) != nullptr; }));
    dialog->close();
}

TEST_F(UnitPagesTest, FailedArmyRulesLeaveFactionChipsWithoutDescription)
{
    // Army rule loading throws, but the page must still finish and show its abilities.
    datasheets->failArmyRules = true;
    auto screen = page(unit(u"u-cap"_s, u"Captain"_s));
    for (QPushButton *chip : screen->findChildren<QPushButton *>(u"abilityChip"_s)) {
        if (chip->text() == u"oath of moment") {
            EXPECT_EQ(chip->property("description").toString(), QString());
        }
    }
    // The failure removes only the descriptions, not the Abilities section.
    EXPECT_TRUE(screen->sectionTitles().contains(u"Abilities"_s));
}

TEST_F(UnitPagesTest, ALateAnswerForTheFormerUnitNeverReplacesTheNewerPage)
{
    // The u-slow answer is held back 100 ms, while u-cap answers at once.
    datasheets->held = u"u-slow"_s;
    Json slow = captainDatasheet();
    // An empty datasheet and a different keyword make the slow page distinguishable from the
    // captain's.
    slow["keywords"] = Json::array({"Slow"});
    slow["datasheet"] = Json::object();
    datasheets->details.insert(u"u-slow"_s, slow);
    auto screen = std::make_unique<ReferenceUnitDetailScreen>(unit(u"u-slow"_s, u"Slow"_s), QString(), true);
    screen->show();
    processEvents();
    // The held load is still pending at this point.
    EXPECT_TRUE(screen->isLoading());

    // Switches units while the first load is still waiting.
    screen->setUnit(unit(u"u-cap"_s, u"Captain"_s));
    ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
    const QStringList captainTitles = screen->sectionTitles();
    EXPECT_EQ(captainTitles.front(), u"Characteristics"_s);

    // 150 ms is more than the 100 ms hold, so the slow answer now arrives and must be dropped.
    manualClock.advance(150ms);
    processEvents();
    processEvents();
    EXPECT_EQ(screen->sectionTitles(), captainTitles);
    EXPECT_EQ(screen->unit().id, u"u-cap"_s);
    EXPECT_EQ(DatasheetReading::textOf(*screen->datasheet(), "factionName"), u"Space Marines"_s);
    // Two loads in all, one for each unit id.
    EXPECT_EQ(datasheets->loads, 2);

    // The same id again loads nothing.
    screen->setUnit(unit(u"u-cap"_s, u"Captain again"_s));
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(datasheets->loads, 2);
}

TEST_F(UnitPagesTest, AWindowClosedWithTheRecentsOpenComesDownWithoutRedrawing)
{
    // Recording a recent result under the tab's cache key gives the search body something to show
    // as recents.
    const QString key = ReferenceSourceResolver::forReferenceTab().cacheKey();
    runTask(ReferenceRecentResults::record(key, ReferenceSearchResult{u"Orks"_s, ReferenceItemType::faction, u"Orks"_s, {}}));
    auto screen = std::make_unique<ReferenceUnitDetailScreen>(unit(u"u-cap"_s, u"Captain"_s), QString(), true);
    screen->show();
    ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
    // The window must be active for the field to take focus.
    QApplication::setActiveWindow(screen.get());
    auto *body = screen->findChild<ReferenceSearchableBody *>();
    ASSERT_NE(body, nullptr);
    body->field()->setFocus();
    processEvents();
    ASSERT_EQ(body->shown(), ReferenceSearchableBody::Shown::recents);

    // The focus leaves the field while the window goes: the datasheet is not built again for it.
    screen->hide();
    EXPECT_EQ(body->shown(), ReferenceSearchableBody::Shown::recents);
    screen->show();
    QApplication::setActiveWindow(screen.get());
    body->field()->setFocus();
    processEvents();
    // The page is destroyed while recents are showing.
    screen.reset();
}

TEST_F(UnitPagesTest, AUnitWithoutDatasheetShowsOnlyItsRawComposition)
{
    // u-none has no entry in the provider, which answers an empty object.
    Unit missing = unit(u"u-none"_s, u"Ghost Squad"_s);
    missing.data["unitComposition"] = "5 Ghosts";
    missing.data["baseSize"] = "32mm";
    auto screen = page(missing);
    // Only the composition taken from the unit's own data is listed.
    EXPECT_EQ(screen->sectionTitles(), QStringList{u"Unit Composition"_s});
    EXPECT_FALSE(screen->frame()->isLoading());
    EXPECT_EQ(screen->frame()->findChild<QLabel *>(u"pageTitle"_s)->text(), u"Ghost Squad"_s);
    EXPECT_EQ(textsOf(screen.get(), u"baseSizeLine"_s), QStringList{u"Base Size: 32mm"_s});
}

TEST_F(UnitPagesTest, LeaderChipsOpenTheirDatasheetAndKeywordsSearchInThePageBar)
{
    // u-int lists the captain among its leaders, so its page shows a Led By section.
    datasheets->details.insert(u"u-int"_s, Json::parse(R"({"factionName": "Space Marines",
                                                          "leadersCanLeadThis": [{"id": "u-cap", "name": "Captain"}],
                                                          "unitsCanLead": []})"));
    build(kNarrow);
    controller().setIndex(1);
    processEvents();
    NavigationService::toNamed(routes::referenceUnit, QVariant::fromValue(unit(u"u-cap"_s, u"Captain"_s)));
    auto *captain = waitFor<ReferenceUnitDetailScreen>(front());
    ASSERT_NE(captain, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !captain->isLoading(); }));
    processEvents();

    QPushButton *nameless = nullptr;
    QPushButton *squad = nullptr;
    for (QPushButton *chip : captain->findChildren<QPushButton *>(u"unitChip"_s))
        (chip->text() == u"Nameless" ? nameless : squad) = chip;
    ASSERT_TRUE(nameless && squad);
    // The chip for the entry without an id is disabled.
    EXPECT_FALSE(nameless->isEnabled());
    squad->click();
    ReferenceUnitDetailScreen *led = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        // A second detail screen is expected in front, distinct from the captain's page.
        led = qobject_cast<ReferenceUnitDetailScreen *>(front()->findChild<ReferenceUnitDetailScreen *>());
        return led && led != captain && led->isVisible() && !led->isLoading();
    }));
    EXPECT_EQ(led->unit().id, u"u-int"_s);
    EXPECT_EQ(led->frame()->findChild<QLabel *>(u"pageTitle"_s)->text(), u"Intercessor Squad"_s);
    EXPECT_EQ(led->sectionTitles(), QStringList{u"Led By"_s});

    NavigationService::back();
    settle();
    // The captain's page must be visible again before its chips are used.
    ASSERT_TRUE(pumpUntil([&] { return captain->isVisible(); }));
    KeywordChip *infantry = nullptr;
    for (KeywordChip *chip : captain->findChildren<KeywordChip *>()) {
        if (chip->keyword() == u"Infantry")
            infantry = chip;
    }
    ASSERT_NE(infantry, nullptr);
    infantry->click();
    // The chip writes its keyword into the page bar's search field.
    processEvents();
    EXPECT_EQ(captain->frame()->searchBody()->field()->text(), u"Infantry"_s);
}

Json wardenDetail()
{
    // The keyword 7 is a number and shows as the chip "7". The Oath profile has no typeName.
    // Wargear has min = max = 2, so its title says Choose 2. The unnamed group has only min 1 and
    // is titled Options (Choose at least 1). The Empty group keeps its plain name, and Upgrade is
    // left out.
    return Json::parse(R"({
        "name": "Warden", "category": "Troops", "points": 85, "keywords": ["Infantry", 7], "tagline": "Stands watch.",
        "lore": "Old *and* proud.",
        "profiles": [
            {"name": "Warden", "typeName": "Unit", "characteristics": [{"name": "M", "value": "5\""}]},
            {"name": "Halberd", "typeName": "Weapon", "characteristics": [{"name": "A", "value": "2"}]},
            {"name": "Bow", "typeName": "Weapon", "characteristics": [{"name": "Range", "value": "18\""}]},
            {"name": "Oath", "characteristics": [{"name": "Text", "value": "Holds."}]}],
        "optionGroups": [
            {"name": "Wargear", "min": 2, "max": 2, "defaultOptionId": "o1",
             "options": [{"id": "o1", "name": "Shield", "points": 0}, {"id": "o2", "name": "Banner", "points": 10,
                          "restriction": "One per army"}]},
            {"min": 1, "defaultOptionId": "o3", "options": [{"id": "o3", "name": "Lantern", "points": 10}]},
            {"name": "Upgrade", "options": [{"id": "o4", "name": "Crown"}]},
            {"name": "Empty", "min": 0}]
    })");
}

TEST_F(UnitPagesTest, TheCatalogueUnitPageShowsProfilesOptionsAndLore)
{
    // Quorvane as the tab's game makes referenceUnitScreenFor return the catalogue page.
    Services::replace<ReferenceGameSelection>(std::make_shared<PickedGame>(u"quorvane"_s));
    datasheets->details.insert(u"e-warden"_s, wardenDetail());
    std::unique_ptr<QWidget> screen(referenceUnitScreenFor(unit(u"e-warden"_s, u"Warden"_s), QString()));
    auto *page = qobject_cast<CatalogueUnitDetailScreen *>(screen.get());
    ASSERT_NE(page, nullptr);
    page->resize(1000, 900);
    page->show();
    ASSERT_TRUE(pumpUntil([&] { return !page->isLoading(); }));
    processEvents();
    // The group named like the game's upgrades is left out.
    EXPECT_EQ(page->sectionTitles(), (QStringList{u"Weapon"_s, u"Profiles"_s, u"Wargear (Choose 2)"_s,
                                                  u"Options (Choose at least 1)"_s, u"Empty"_s, u"Lore"_s}));
    QStringList tags;
    for (CatalogueOptionTile *tile : page->findChildren<CatalogueOptionTile *>()) {
        for (ReferenceTag *tag : tile->findChildren<ReferenceTag *>())
            tags.append(tag->text());
    }
    // Tags: Default for the default Shield, then +10 pts for Banner and for Lantern; Shield's 0
    // points adds no tag, and Crown sits in the group that is left out.
    EXPECT_EQ(tags, (QStringList{u"Default"_s, u"+10 pts"_s, u"+10 pts"_s}));
    // A numeric points value of 85 becomes the chip "85 pts".
    EXPECT_EQ(page->findChild<QLabel *>(u"pointsChip"_s)->text(), u"85 pts"_s);
    QStringList keywords;
    for (KeywordChip *chip : page->findChildren<KeywordChip *>())
        keywords.append(chip->keyword());
    EXPECT_EQ(keywords, (QStringList{u"Infantry"_s, u"7"_s}));
    for (QLabel *label : page->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    saveScreenshot(*page, u"reference_catalogue_unit"_s);

    // A points text shows no chip; an empty answer offers a retry.
    Json textPoints = wardenDetail();
    // The same value written as a string removes the chip.
    textPoints["points"] = "85";
    datasheets->details.insert(u"e-text"_s, textPoints);
    CatalogueUnitDetailScreen text(unit(u"e-text"_s, u"Text"_s), QString(), true);
    ASSERT_TRUE(pumpUntil([&] { return !text.isLoading(); }));
    EXPECT_EQ(text.findChild<QLabel *>(u"pointsChip"_s), nullptr);
    // e-none has no details, so the page shows the no-reference error.
    CatalogueUnitDetailScreen none(unit(u"e-none"_s, u"Nobody"_s), QString(), true);
    ASSERT_TRUE(pumpUntil([&] { return !none.isLoading(); }));
    EXPECT_EQ(none.frame()->errorText(), u"No reference found for Nobody."_s);
    datasheets->details.insert(u"e-none"_s, wardenDetail());
    // After the details are inserted, retry loads the full page, and its last section is Lore.
    none.frame()->findChild<QPushButton *>()->click();
    ASSERT_TRUE(pumpUntil([&] { return !none.isLoading() && none.frame()->errorText().isEmpty(); }));
    EXPECT_EQ(none.sectionTitles().back(), u"Lore"_s);

    // The tab's game decides the page, never the unit.
    Services::remove<ReferenceGameSelection>();
    // Without a game selection the factory returns the datasheet screen for the same unit.
    std::unique_ptr<QWidget> tables(referenceUnitScreenFor(unit(u"e-warden"_s, u"Warden"_s), QString(), true));
    EXPECT_NE(qobject_cast<ReferenceUnitDetailScreen *>(tables.get()), nullptr);
}

} // namespace
} // namespace kestrine::test
