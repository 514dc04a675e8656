/*
 * Tests resolveProfiles, which returns a copy of an entry or group whose info links are replaced
 * by concrete rules and profiles. The copy keeps the entry's own items, drops hidden and duplicate
 * results, and gives placeholders to links whose target is missing. The second argument carries
 * the shared sources: the first slot holds shared profiles, the third info groups and the fourth
 * rules, and a null slot is not used. Other tests cover formatInvulnerableSaves, which rewrites
 * save profiles into one display form, and isEntryHidden with modifiers gated on a visibility
 * toggle entry.
 */
#include "test_host.h"

#include "rules/engine/resolve_profiles.h"

#include "foundation/errors.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrine {
namespace {

// The link id is the target id plus "-link". An unresolved profile link's placeholder carries that
// id, as "p-missing-link" shows below.
std::shared_ptr<InfoLink> infoLink(const char16_t *type, const char16_t *targetId,
                                   const char16_t *name = u"Link", bool hidden = false)
{
    auto link = std::make_shared<InfoLink>();
    link->type = QString::fromUtf16(type);
    link->id = QString::fromUtf16(targetId) + u"-link"_qs;
    link->targetId = QString::fromUtf16(targetId);
    link->name = QString::fromUtf16(name);
    link->hidden = hidden;
    return link;
}

Shared<Profile> profile(const char16_t *id, bool hidden = false)
{
    auto result = std::make_shared<Profile>();
    result->id = QString::fromUtf16(id);
    result->name = QString::fromUtf16(id);
    result->hidden = hidden;
    return result;
}

// Builds a modifier that appends value to the name. When conditional is set, it gets one default
// condition, and that keeps the append from being applied to a placeholder's name.
Shared<Modifier> appendName(const char16_t *value, bool conditional)
{
    auto modifier = std::make_shared<Modifier>();
    modifier->type = u"append"_qs;
    modifier->field = u"name"_qs;
    modifier->value = QString::fromUtf16(value);
    if (conditional)
        modifier->conditions = SharedList<Condition>{std::make_shared<Condition>()};
    return modifier;
}

QStringList names(const OptionalList<Rule> &rules)
{
    QStringList result;
    for (const auto &rule : rules.value_or(SharedList<Rule>()))
        result << rule->name;
    return result;
}

QStringList ids(const OptionalList<Profile> &profiles)
{
    QStringList result;
    for (const auto &item : profiles.value_or(SharedList<Profile>()))
        result << item->id;
    return result;
}

TEST(ResolveProfilesTest, RuleLinksResolveRenameAndDropMarkersAndDuplicates)
{
    test::TestRulesHost host;
    const SharedList<Rule> sharedRules{std::make_shared<Rule>(u"r1"_qs, u"Oath"_qs, u"Text"_qs, false),
                                       std::make_shared<Rule>(u"r2"_qs, u"Leader"_qs, u"Text"_qs, false)};
    SelectionEntry entry;
    entry.rules = SharedList<Rule>{std::make_shared<Rule>(u"own"_qs, u"Oath"_qs, u"Own"_qs, false)};
    // The targets "missing", "missing2" and "missing3" are not among the shared rules, so each of
    // these links yields a placeholder named after the link.
    auto renamed = infoLink(u"rule", u"missing", u"Feel No Pain");
    renamed->modifiers = {appendName(u"5+", false)};
    auto conditional = infoLink(u"rule", u"missing2", u"Stealth");
    conditional->modifiers = {appendName(u"x", true)};
    auto emptyAppend = infoLink(u"rule", u"missing3", u"Scouts");
    emptyAppend->modifiers = {appendName(u"", false)};
    // r1 is named "Oath", like the entry's own rule. r2 ("Leader") and r9 ("Support (Bodyguard)")
    // have attachment-marker names.
    entry.infoLinks = SharedList<InfoLink>{infoLink(u"rule", u"r1"), infoLink(u"rule", u"r2"),
                                           renamed, conditional, emptyAppend,
                                           infoLink(u"rule", u"r9", u"Support (Bodyguard)")};
    // Only the rules slot is given, so this exercises rule links alone.
    const auto resolved = resolveProfiles(entry, {nullptr, nullptr, nullptr, &sharedRules});
    // The own "Oath" wins over shared r1 as a duplicate, and both marker-named rules are dropped.
    // The unconditional append gives "Feel No Pain 5+", the conditional one is not applied, and
    // the empty append leaves "Scouts" without a trailing space.
    EXPECT_EQ(names(resolved->rules),
              (QStringList{u"Oath"_qs, u"Feel No Pain 5+"_qs, u"Stealth"_qs, u"Scouts"_qs}));
    EXPECT_EQ(resolved->rules->front()->description(), u"Own");
    // Placeholder rules get "..." as their description and keep the link's modifiers.
    EXPECT_EQ((*resolved->rules)[1]->description(), u"...");
    EXPECT_EQ((*resolved->rules)[1]->modifiers.size(), 1u);
}

TEST(ResolveProfilesTest, ProfilesFromLinksAndGroupsWithHiddenTests)
{
    test::TestRulesHost host;
    auto visibleGroup = std::make_shared<InfoGroup>();
    visibleGroup->id = u"ig"_qs;
    visibleGroup->profiles = {profile(u"p-visible"), profile(u"p-hidden", true)};
    auto hiddenGroup = std::make_shared<InfoGroup>();
    hiddenGroup->id = u"ig-hidden"_qs;
    hiddenGroup->hidden = true;
    hiddenGroup->profiles = {profile(u"p-in-hidden-group")};
    const SharedList<InfoGroup> groups{visibleGroup, hiddenGroup};
    const SharedList<Profile> shared{profile(u"p-shared"), profile(u"own")};

    auto ownGroup = std::make_shared<InfoGroup>();
    auto nestedGroup = std::make_shared<InfoGroup>();
    nestedGroup->profiles = {profile(u"p-nested", true)};
    ownGroup->profiles = {profile(u"p-own-group-hidden", true)};
    ownGroup->infoGroups = {nestedGroup};

    SelectionEntry entry;
    entry.profiles = SharedList<Profile>{profile(u"own")};
    // The links cover several cases: one duplicating an own profile, a shared one, a missing
    // target, a hidden link, a visible and a hidden info group, and a type that is neither profile
    // nor infoGroup.
    entry.infoLinks = SharedList<InfoLink>{
        infoLink(u"profile", u"own"), infoLink(u"profile", u"p-shared"),
        infoLink(u"profile", u"p-missing", u"Placeholder"),
        infoLink(u"profile", u"p-shared", u"Hidden link", true), infoLink(u"infoGroup", u"ig"),
        infoLink(u"infoGroup", u"ig-hidden"), infoLink(u"other", u"p-shared")};
    entry.infoGroups = SharedList<InfoGroup>{ownGroup};
    auto child = std::make_shared<SelectionEntry>();
    child->infoLinks = SharedList<InfoLink>{infoLink(u"profile", u"p-shared")};
    entry.selectionEntries = SharedList<SelectionEntry>{child};

    const auto resolved = resolveProfiles(entry, {&shared, nullptr, &groups, nullptr});
    // The own profile appears once even though the shared list and a link also supply "own". The
    // hidden link, the hidden group, the hidden profile inside group "ig" and the "other" link add
    // nothing. Profiles from the entry's own groups, nested ones included, stay even when marked
    // hidden.
    EXPECT_EQ(ids(resolved->profiles),
              (QStringList{u"own"_qs, u"p-shared"_qs, u"p-missing-link"_qs, u"p-visible"_qs,
                           u"p-own-group-hidden"_qs, u"p-nested"_qs}));
    // The placeholder for a missing target takes the link's name.
    EXPECT_EQ((*resolved->profiles)[2]->name, u"Placeholder");
    // Child selection entries are resolved the same way, recursively.
    EXPECT_EQ(ids(resolved->selectionEntries->front()->profiles), QStringList{u"p-shared"_qs});
    // The resolved copy still lists all seven original info links.
    EXPECT_EQ(resolved->infoLinks->size(), 7u);
}

TEST(ResolveProfilesTest, GroupsKeepCategoryLinksAndNeedAHost)
{
    test::TestRulesHost host;
    SelectionEntryGroup group;
    group.categoryLinks = SharedList<CategoryLink>{std::make_shared<CategoryLink>()};
    group.selectionEntries = {std::make_shared<SelectionEntry>()};
    // An empty source argument still resolves a group on this thread, where the test host is
    // installed.
    const auto resolved = resolveProfiles(group, {});
    EXPECT_EQ(resolved->categoryLinks->size(), 1u);
    // Missing child groups become an empty list rather than an absent one.
    EXPECT_TRUE(resolved->selectionEntryGroups->empty());
    ASSERT_EQ(resolved->selectionEntries.size(), 1u);

    QString message;
    // The host installed above is not seen on a new thread, so resolving an entry there throws
    // StateError. If nothing were thrown, message would stay empty and the check below would fail.
    std::thread([&message] {
        try {
            (void)resolveProfiles(SelectionEntry(), {});
        } catch (const StateError &error) {
            message = error.message();
        }
    }).join();
    EXPECT_EQ(message, u"rulesHost read before a host was installed");
}

// The profile id equals its name, and its single Description characteristic holds the save text.
Shared<Profile> save(const char16_t *name, const char16_t *description)
{
    auto result = std::make_shared<Profile>();
    result->name = QString::fromUtf16(name);
    result->id = result->name;
    result->characteristics = {Characteristic(u"Description"_qs, u"d"_qs, QString::fromUtf16(description))};
    return result;
}

TEST(InvulnerableSaveTest, SavesAreRewrittenToOneDisplayForm)
{
    struct Case
    {
        const char16_t *name;
        const char16_t *description;
        const char16_t *expectedName;
        bool characteristicsReplaced;
    };
    // A plain "N+ invulnerable save" sentence puts the value into the name and replaces the
    // description. A conditional name, or any other text around the number, takes the first N+ and
    // marks it with "*" while keeping the description. Text with no N+ and a profile that is not
    // an invulnerable save keep their names.
    const Case cases[] = {
        {u"Invulnerable Save", u"This model has a 4+ invulnerable save.", u"Invulnerable Save 4+", true},
        {u"Invulnerable Save (Aura)", u"4+ against ranged attacks.", u"Invulnerable Save 4+*", false},
        {u"Invulnerable Save", u"5+, or 4+ in melee.", u"Invulnerable Save 5+*", false},
        {u"Invulnerable Save", u"Cannot be rerolled: 3+.", u"Invulnerable Save 3+*", false},
        {u"Invulnerable Save", u"No number here.", u"Invulnerable Save", false},
        {u"Feel No Pain", u"5+", u"Feel No Pain", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.description).toStdString());
        auto entry = std::make_shared<SelectionEntry>();
        entry->profiles = SharedList<Profile>{save(c.name, c.description)};
        const auto formatted = RulesEngine::formatInvulnerableSaves(entry);
        // When there are profiles, a new entry is returned rather than the input.
        EXPECT_NE(formatted, Shared<SelectionEntry>(entry));
        const auto &result = formatted->profiles->front();
        EXPECT_EQ(result->name, QString::fromUtf16(c.expectedName));
        ASSERT_EQ(result->characteristics.size(), 1u);
        const auto &description = result->characteristics[0];
        EXPECT_EQ(description.value,
                  c.characteristicsReplaced ? QString::fromUtf16(c.expectedName)
                                            : QString::fromUtf16(c.description));
        // Only a replaced description is given the fixed type id.
        EXPECT_EQ(description.typeId == u"9b8f-694b-e5e-b573", c.characteristicsReplaced);
        EXPECT_EQ(result->id, QString::fromUtf16(c.name));
    }
    auto bare = std::make_shared<SelectionEntry>();
    // An entry with no profiles comes back as the very same object.
    EXPECT_EQ(RulesEngine::formatInvulnerableSaves(bare), Shared<SelectionEntry>(bare));
}

TEST(HiddenEntriesTest, VisibilityToggleGatedModifiersCanBeIgnored)
{
    test::TestRulesHost host;
    auto toggle = std::make_shared<SelectionEntry>();
    toggle->id = u"toggle"_qs;
    toggle->name = u"Show/Hide Options"_qs;
    auto option = std::make_shared<SelectionEntry>();
    option->id = u"show-legends"_qs;
    toggle->selectionEntries = SharedList<SelectionEntry>{option};
    auto catalogue = std::make_shared<Catalogue>();
    catalogue->sharedSelectionEntries = {toggle};
    host.catalogue().setValue(catalogue);
    // Indexing records the toggle entry's child option ids as visibility toggle ids.
    host.populateSharedSelectionEntries(true);
    EXPECT_TRUE(host.rules().visibilityToggleEntryIds().contains(u"show-legends"_qs));

    // The hide modifier fires while the force holds fewer than one show-legends selection, which
    // is the case with no roster.
    auto condition = std::make_shared<Condition>();
    condition->field = u"selections"_qs;
    condition->scope = u"force"_qs;
    condition->childId = u"show-legends"_qs;
    condition->type = u"lessThan"_qs;
    condition->value = 1;
    auto hide = std::make_shared<Modifier>();
    hide->type = u"set"_qs;
    hide->field = u"hidden"_qs;
    hide->value = u"true"_qs;
    hide->conditions = SharedList<Condition>{condition};
    auto rule = std::make_shared<Rule>(u"r"_qs, u"Legend"_qs, u"x"_qs, false, SharedList<Modifier>{hide});
    // By default the gated modifier applies, so the rule counts as hidden.
    EXPECT_TRUE(host.isEntryHidden(rule.get()));
    // A true third argument ignores modifiers gated on a visibility toggle, so the rule is shown.
    EXPECT_FALSE(host.isEntryHidden(rule.get(), nullptr, true));
    EXPECT_TRUE(host.rules().modifierGatedOnVisibilityToggle(*hide));
}

} // namespace
} // namespace kestrine
