/*
 * Checks UnitDefaultFreshness. optionsOf walks a unit entry's option tree, following entry links
 * through a resolver callback for entries and a list of shared groups, and returns a fingerprint
 * plus the set of ids it offered. revisionsOf reads catalogue revisions, and check compares a
 * saved record against both to give a verdict. The fixture counts resolver calls so the tests can
 * see that a link target is expanded once.
 */
#include "rules/defaults/unit_default_freshness.h"

#include "test_host.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;


// Builds an entry link whose name is its id; the type defaults to a selection entry link.
std::shared_ptr<EntryLink> link(const QString &id, const QString &targetId, const QString &type = QStringLiteral("selectionEntry"))
{
    auto l = std::make_shared<EntryLink>();
    l->id = id;
    l->name = id;
    l->targetId = targetId;
    l->type = type;
    return l;
}

struct Fixture
{
    std::shared_ptr<SelectionEntry> unit = test::makeEntry(QStringLiteral("unit"), QStringLiteral("Squad"));
    std::shared_ptr<SelectionEntry> shared = test::makeEntry(QStringLiteral("shared"), QStringLiteral("Bolter"));
    std::shared_ptr<SelectionEntryGroup> group = std::make_shared<SelectionEntryGroup>();
    // The group link's target is found in this list, not through the resolver.
    SharedList<SelectionEntryGroup> sharedGroups;
    // Number of resolver calls made by options().
    int resolves = 0;

    Fixture()
    {
        group->id = QStringLiteral("wargear");
        group->name = QStringLiteral("Wargear");
        group->defaultSelectionEntryId = QStringLiteral("sword");
        group->selectionEntries.push_back(test::makeEntry(QStringLiteral("sword"), QStringLiteral("Sword")));
        auto constraint = std::make_shared<Constraint>();
        constraint->type = QStringLiteral("max");
        constraint->value = 1;
        constraint->field = QStringLiteral("selections");
        constraint->scope = QStringLiteral("parent");
        group->constraints = SharedList<Constraint>{constraint};
        auto sharedGroup = std::make_shared<SelectionEntryGroup>();
        sharedGroup->id = QStringLiteral("pistols");
        sharedGroup->selectionEntries.push_back(test::makeEntry(QStringLiteral("pistol"), QStringLiteral("Pistol")));
        sharedGroups.push_back(sharedGroup);
        unit->selectionEntryGroups = SharedList<SelectionEntryGroup>{group};
        // l1 and l2 point at the same shared entry; l3 is a group link, found in sharedGroups.
        unit->entryLinks = SharedList<EntryLink>{link(QStringLiteral("l1"), QStringLiteral("shared")),
                                                 link(QStringLiteral("l2"), QStringLiteral("shared")),
                                                 link(QStringLiteral("l3"), QStringLiteral("pistols"),
                                                      QStringLiteral("selectionEntryGroup"))};
    }

    UnitOptions options()
    {
        return UnitDefaultFreshness::optionsOf(
            *unit,
            [this](const QString &id) -> Shared<SelectionEntry> {
                ++resolves;
                // Any id other than the shared entry's resolves to null.
                return id == shared->id ? shared : nullptr;
            },
            sharedGroups);
    }
};

TEST(UnitDefaultFreshness, FingerprintCoversTheOptionTreeAndExpandsTargetsOnce)
{
    Fixture fixture;
    const UnitOptions options = fixture.options();
    // The fingerprint is exactly 40 lowercase hex digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(options.dataFingerprint).hasMatch());
    // Two links target "shared" and the group link never reaches the resolver, so a single call
    // means the target was expanded once.
    EXPECT_EQ(fixture.resolves, 1);
    // The unit's own id is not offered; the group, its entry, each link id, each target and the
    // shared group's entry are.
    EXPECT_EQ(options.offeredIds,
              (QSet<QString>{u"wargear"_s, u"sword"_s, u"l1"_s, u"l2"_s, u"l3"_s, u"shared"_s, u"pistols"_s, u"pistol"_s}));
    // A second walk over unchanged data gives the same fingerprint.
    EXPECT_EQ(fixture.options().dataFingerprint, options.dataFingerprint);

    // Builds a separate fixture, applies one edit to it and reports whether its fingerprint
    // differs from the unedited one.
    const auto changedBy = [&](auto edit) {
        Fixture other;
        edit(other);
        return other.options().dataFingerprint != options.dataFingerprint;
    };
    EXPECT_TRUE(changedBy([](Fixture &f) { f.shared->hidden = true; }));
    EXPECT_TRUE(changedBy([](Fixture &f) { f.group->defaultSelectionEntryId.clear(); }));
    EXPECT_TRUE(changedBy([](Fixture &f) {
        auto c = std::make_shared<Constraint>(*f.group->constraints->front());
        c->value = 2;
        f.group->constraints = SharedList<Constraint>{c};
    }));
    // Only the order of the links changes here, so link order feeds the fingerprint.
    EXPECT_TRUE(changedBy([](Fixture &f) { std::swap(f.unit->entryLinks->at(0), f.unit->entryLinks->at(2)); }));
    // Costs on the target and constraints on the unit entry itself leave the fingerprint
    // unchanged.
    EXPECT_FALSE(changedBy([](Fixture &f) {
        f.shared->costs = SharedList<Cost>{std::make_shared<Cost>(Cost{u"pts"_s, u"t"_s, u"5"_s})};
        auto own = std::make_shared<Constraint>();
        own->type = QStringLiteral("min");
        f.unit->constraints = SharedList<Constraint>{own};
    }));
}

TEST(UnitDefaultFreshness, RevisionsOfIntegerRevisionsOnly)
{
    const auto catalogue = [](const char *id, const char *revision) {
        auto c = std::make_shared<Catalogue>();
        c->id = QString::fromUtf8(id);
        c->revision = QString::fromUtf8(revision);
        return Shared<Catalogue>(c);
    };
    // "1.5" and "" are not integers and are dropped; of the two revisions for "a", 14 is the one
    // kept.
    const DataRevisions revisions =
        UnitDefaultFreshness::revisionsOf({catalogue("a", "12"), catalogue("b", "1.5"), catalogue("c", ""),
                                           catalogue("a", "14")});
    EXPECT_EQ(revisions, (DataRevisions{{u"a"_s, 14}}));
}

TEST(UnitDefaultFreshness, Verdicts)
{
    // Fingerprint "abc" and three offered ids; the loaded revisions are faction 10 and library 5.
    const UnitOptions options{QStringLiteral("abc"), {u"wargear"_s, u"sword"_s, u"inner"_s}};
    const DataRevisions loaded{{u"faction"_s, 10}, {u"library"_s, 5}};
    struct Case
    {
        const char *name;
        const char *record;
        UnitDefaultVerdict verdict;
    } const cases[] = {
        {"same fingerprint, other revisions", R"({"dataFingerprint":"abc","dataRevisions":{"faction":99}})",
         UnitDefaultVerdict::current},
        {"made on newer data", R"({"dataFingerprint":"old","dataRevisions":{"library":4,"faction":11}})",
         UnitDefaultVerdict::dataBehind},
        {"made on older data", R"({"dataFingerprint":"old","dataRevisions":{"faction":10,"library":"9","gone":50}})",
         UnitDefaultVerdict::stale},
        {"no childSelections", R"({"number":5})", UnitDefaultVerdict::unstamped},
        {"every pick offered",
         R"({"childSelections":[{"entryId":"unit::wargear::sword","number":1,"entryGroupId":"wargear",
             "childSelections":[{"entryId":"x::inner","number":1,"entryGroupId":""}]}, 3, {"entryId":""}]})",
         UnitDefaultVerdict::unstamped},
        {"a nested pick gone",
         R"({"childSelections":[{"entryId":"sword","number":1,"entryGroupId":"",
             "childSelections":[{"entryId":"gone","number":1,"entryGroupId":""}]}]})",
         UnitDefaultVerdict::stale},
        {"empty fingerprint counts as unstamped", R"({"dataFingerprint":"","childSelections":[{"entryId":"gone"}]})",
         UnitDefaultVerdict::stale},
    };
    // A matching fingerprint is current whatever the revisions. Otherwise, a record revision above
    // the loaded one (faction 11) gives dataBehind even when another is lower, while equal,
    // non-integer or unloaded revisions give stale. With no fingerprint, or an empty one, each
    // pick's last entry-id segment is matched against the offered ids at every depth, skipping
    // non-objects and empty ids. If all are found the verdict is unstamped; if any is missing,
    // stale.
    for (const Case &each : cases)
        EXPECT_EQ(toString(UnitDefaultFreshness::check(parseJson(QString::fromUtf8(each.record)), options, loaded)),
                  toString(each.verdict))
            << each.name;
}

} // namespace
} // namespace kestrine
