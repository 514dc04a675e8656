/*
 * Tests the keyword panel helpers and the choice of category headings. Small builders make
 * Category, Selection and CategoryEntry values. A category with no given id gets "cat-" plus its
 * name, and a unit's entry id is "e-" plus its name. The KeywordDisplay tests cover splitting and
 * marking keyword strings, hiding categories by name and selection type, separating keywords that
 * all units share from each unit's own, and finding the rule whose name best matches a keyword.
 * The DisplayCategories tests cover the fixed heading list, added Allies headings, headings taken
 * from data or roster forces, and primary categories that a list adds.
 */
#include "gamedata/display_categories.h"
#include "gamedata/keyword_display.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

Category category(const QString &name, bool primary = false, const QString &entryId = {})
{
    Category c;
    c.name = name;
    c.primary = primary;
    // An empty entryId means "derive one", so this builder cannot make a category without an id.
    // ListAddsOnlyPrimaryCategoriesItLacks clears the id afterwards when it needs one.
    c.entryId = entryId.isEmpty() ? QStringLiteral("cat-") + name : entryId;
    return c;
}

QStringList strs(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

SelectionPtr unit(const QString &name, std::initializer_list<const char *> categoryNames,
                  const QString &type = QStringLiteral("unit"))
{
    const QStringList categories = strs(categoryNames);
    auto s = std::make_shared<Selection>(name, name, QStringLiteral("e-") + name, 1);
    s->type = type;
    // Sets categories to an empty vector instead of leaving the optional unset, so the push_back
    // through it is valid even when no names are given.
    s->categories = std::vector<Category>{};
    for (const QString &each : categories)
        s->categories->push_back(category(each));
    return s;
}

TEST(KeywordDisplay, SplitAndMark)
{
    // Each piece is trimmed, and empty pieces and lone dashes are dropped; a bare "-" therefore
    // yields an empty list.
    EXPECT_EQ(KeywordDisplay::split(QStringLiteral(" Infantry,-,, Imperium ,")),
              strs({"Infantry", "Imperium"}));
    EXPECT_TRUE(KeywordDisplay::split(QStringLiteral("-")).isEmpty());
    Characteristic keywords(QStringLiteral("Keywords"), QString(), QStringLiteral("Infantry,Grenades ,  Fly"));
    keywords.markTokenModified(QStringLiteral("Fly"));
    // markValue rejoins the trimmed tokens with ", " and appends "*" to each token marked as
    // modified.
    EXPECT_EQ(KeywordDisplay::markValue(keywords), QStringLiteral("Infantry, Grenades, Fly*"));
}

TEST(KeywordDisplay, HiddenCategories)
{
    struct Case
    {
        const char *name;
        const char *type;
        bool hidden;
    } const cases[] = {
        {"Dx Weapons", "unit", true},  {"Dxa", "unit", false},
        {"Faction: NON-Psyker", "unit", true}, {"Non-Vehicle", "unit", true},
        {"Bolt Weapon", "upgrade", true}, {"Bolt Weapon", "model", false},
        {"Infantry", "upgrade", false},
    };
    // The name cases are "Dx Weapons" (hidden) against "Dxa" (shown), and the NON-/Non- prefixes
    // in two letter cases. The type case is "Bolt Weapon", which is hidden on an upgrade but not
    // on a model, while "Infantry" on an upgrade stays shown.
    for (const Case &each : cases)
        EXPECT_EQ(KeywordDisplay::isHiddenCategory(QString::fromUtf8(each.name), QString::fromUtf8(each.type)),
                  each.hidden)
            << each.name;
}

TEST(KeywordDisplay, GroupSharesCommonKeywordsAndListsTheRest)
{
    // An empty selection list gives an empty result instead of failing.
    EXPECT_TRUE(KeywordDisplay::group({}).isEmpty());

    auto squad = unit(QStringLiteral("Intercessors"), {"Infantry", "Battleline", "Configuration", "Imperium"});
    auto sergeant = unit(QStringLiteral("Sergeant"), {"Infantry", "Sergeant", "Grenades"}, QStringLiteral("model"));
    sergeant->profiles = ProfileList{std::make_shared<Profile>()};
    sergeant->profiles->front()->typeName = QStringLiteral("Unit");
    sergeant->profiles->front()->characteristics.emplace_back(QStringLiteral("Keywords"), QString(),
                                                              QStringLiteral("Smoke, Infantry"));
    squad->children().push_back(sergeant);
    // With one unit, the shared keywords are its categories minus the hidden "Configuration". The
    // child sergeant's group keeps only the keywords not already shared, so "Infantry" leaves it.
    const auto alone = KeywordDisplay::group({squad});
    EXPECT_EQ(alone.shared, strs({"Infantry", "Battleline", "Imperium"}));
    ASSERT_EQ(alone.groups.size(), 1u);
    EXPECT_EQ(alone.groups[0], (KeywordGroup{QStringLiteral("Sergeant"), strs({"Sergeant", "Grenades"})}));
    // Passing true also takes keywords from the child's Keywords profile. "Infantry" is already
    // shared, so only "Smoke" is added, after the category keywords.
    EXPECT_EQ(KeywordDisplay::group({squad}, true).groups[0].keywords,
              strs({"Sergeant", "Grenades", "Smoke"}));

    auto captain = unit(QStringLiteral("Captain"), {"Infantry", "Character", "Imperium"});
    // With two units, the shared keywords are those common to both, in the first unit's order.
    // Each unit and the nested sergeant then get a group of their leftover keywords, in order of
    // appearance.
    const auto led = KeywordDisplay::group({captain, squad});
    EXPECT_EQ(led.shared, strs({"Infantry", "Imperium"}));
    ASSERT_EQ(led.groups.size(), 3u);
    EXPECT_EQ(led.groups[0], (KeywordGroup{QStringLiteral("Captain"), strs({"Character"})}));
    EXPECT_EQ(led.groups[1], (KeywordGroup{QStringLiteral("Intercessors"), strs({"Battleline"})}));
    // toJson writes the label member before the keywords member.
    EXPECT_EQ(led.groups[2].toJson().dump(), R"({"label":"Sergeant","keywords":["Sergeant","Grenades"]})");
}

TEST(KeywordDisplay, DescribeFindsTheBestMatchingRule)
{
    const SharedList<Rule> rules{
        std::make_shared<Rule>(QStringLiteral("1"), QStringLiteral("Deep Strike"), QStringLiteral("..."), false),
        std::make_shared<Rule>(QStringLiteral("2"), QStringLiteral("Strike"), QStringLiteral("short"), false),
        std::make_shared<Rule>(QStringLiteral("3"), QStringLiteral("Feel No Pain"), QStringLiteral(" Ignore wounds. "), false),
        std::make_shared<Rule>(QStringLiteral("4"), QStringLiteral("Blast"), QStringLiteral("prefix"), false),
        std::make_shared<Rule>(QStringLiteral("5"), QStringLiteral("Heavy Weapons"), QStringLiteral("contained"), false),
    };
    // Matching ignores letter case, hyphens and runs of spaces, and returns the rule's description
    // untrimmed.
    EXPECT_EQ(KeywordDisplay::describe(QStringLiteral("feel-no   PAIN"), rules), QStringLiteral(" Ignore wounds. "));
    // No rule name equals the whole keyword. "Blast", which the keyword starts with, is preferred
    // over "Heavy Weapons", which the keyword only contains.
    EXPECT_EQ(KeywordDisplay::describe(QStringLiteral("Blast of heavy weapons fire"), rules), QStringLiteral("prefix"));
    // The exact-name rule "Deep Strike", whose text is "...", is passed over, and the "Strike"
    // rule's description is returned.
    EXPECT_EQ(KeywordDisplay::describe(QStringLiteral("Deep Strike"), rules), QStringLiteral("short"));
    EXPECT_FALSE(KeywordDisplay::describe(QStringLiteral("Fly"), rules));
    // A keyword that is only a dash matches nothing.
    EXPECT_FALSE(KeywordDisplay::describe(QStringLiteral(" - "), rules));
}

Shared<CategoryEntry> entry(const char *id, const char *name, bool hidden = false)
{
    auto e = std::make_shared<CategoryEntry>();
    e->id = QString::fromUtf8(id);
    e->name = QString::fromUtf8(name);
    e->hidden = hidden;
    return e;
}

TEST(DisplayCategories, FixedHeadingsWithAlliesFromTheSharedCategories)
{
    const auto &fixed = kSystemCategories();
    // The fixed list holds 15 headings. Shared entries with no Allies category give back a list
    // equal to it.
    ASSERT_EQ(fixed->size(), 15u);
    EXPECT_EQ(fixed->at(12)->id, QStringLiteral("dbd4-63-af05-998"));
    EXPECT_EQ(displayCategoriesFromShared({entry("x", "Infantry")}), fixed);

    // Only the first a1 entry adds a heading, and its leading space does not stop it. The second
    // a1 repeats the id, the hidden entry is skipped, and the entry with id 887b-ab87-92a2-20f5
    // adds nothing.
    const auto withAllies = displayCategoriesFromShared({entry("a1", " Allies: Knights"), entry("a1", "Allies: again"),
                                                         entry("887b-ab87-92a2-20f5", "Allies: Units"),
                                                         entry("a2", "Allies: Hidden", true)});
    ASSERT_EQ(withAllies->size(), 16u);
    EXPECT_EQ(withAllies->back()->id, QStringLiteral("a1"));
    // The wh40k10e profile applies the same rule, taking the Allies entry from the last argument.
    EXPECT_EQ(displayCategoriesForGame(GameProfiles::wh40k10e(), {}, {}, {}, {entry("a1", "Allies: K")})->size(), 16u);
}

TEST(DisplayCategories, DataCategoriesPreferTheRosterForces)
{
    auto forceEntry = std::make_shared<ForceEntry>();
    auto link = std::make_shared<CategoryLink>();
    link->targetId = QStringLiteral("hq");
    link->name = QStringLiteral("HQ");
    forceEntry->categoryLinks.push_back(link);
    auto root = std::make_shared<SelectionEntry>();
    auto primary = std::make_shared<CategoryLink>(*link);
    primary->targetId = QStringLiteral("elite");
    primary->name = QStringLiteral("Elite");
    primary->primary = true;
    auto secondary = std::make_shared<CategoryLink>(*link);
    secondary->targetId = QStringLiteral("other");
    root->categoryLinks = SharedList<CategoryLink>{secondary, primary};
    const SharedList<CategoryEntry> known{entry("hq", "Headquarters")};

    // Without roster forces, headings come from the force entry's category links, resolved to the
    // known entry when the id matches, so hq yields that very object. The primary link of each
    // root selection entry then follows; the non-primary "other" link is left out.
    auto headings = displayCategoriesFromData({forceEntry}, known, {}, {root});
    ASSERT_EQ(headings->size(), 2u);
    EXPECT_EQ(headings->at(0), known[0]);
    EXPECT_EQ(headings->at(1)->name, QStringLiteral("Elite"));

    auto force = std::make_shared<Force>();
    force->categories.push_back(category(QStringLiteral("Troops"), false, QStringLiteral("troops")));
    // Once a roster force is given, its categories replace the headings derived from data.
    headings = displayCategoriesFromData({forceEntry}, known, {force});
    ASSERT_EQ(headings->size(), 1u);
    EXPECT_EQ(headings->at(0)->id, QStringLiteral("troops"));
}

TEST(DisplayCategories, ListAddsOnlyPrimaryCategoriesItLacks)
{
    const auto &fixed = kSystemCategories();
    // A null list returns the input headings unchanged.
    EXPECT_EQ(displayCategoriesForList(fixed, nullptr), fixed);
    auto squad = unit(QStringLiteral("Squad"), {});
    squad->categories->push_back(category(QStringLiteral("Faction"), false, QStringLiteral("f")));
    squad->categories->push_back(category(QStringLiteral("Odd"), true, QStringLiteral("odd")));
    squad->categories->push_back(category(QStringLiteral("Odd"), true, QStringLiteral("odd2")));
    squad->categories->push_back(category(QStringLiteral("Infantry"), true, QStringLiteral("other-inf")));
    Category noId = category(QStringLiteral("Empty"), true);
    noId.entryId.clear();
    squad->categories->push_back(noId);
    auto force = std::make_shared<Force>();
    force->selections.push_back(squad);
    const ArmyList list(ArmyList::Fields{.forces = {force}});
    // Only "odd" is added. Faction is not primary, odd2 repeats the name Odd, and Empty has no id.
    // The primary Infantry carrying the new id other-inf is not added either.
    const auto headings = displayCategoriesForList(fixed, &list);
    ASSERT_EQ(headings->size(), 16u);
    EXPECT_EQ(headings->back()->id, QStringLiteral("odd"));
    EXPECT_FALSE(headings->back()->hidden);
}

} // namespace
} // namespace kestrine
