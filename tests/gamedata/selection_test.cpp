/*
 * Tests the Selection tree node and its helpers: unique-id generation under a manual clock, deep
 * cloning with id remapping, association id lists, counter and note editing, and the conversion of
 * category links and characteristics. Children are added through children() and read back through
 * the optional selections list. clone walks that tree and gives new ids to every node, except that
 * clone(true) keeps the root's id.
 */
#include "gamedata/selection.h"
#include "gamedata/selection_id.h"

#include "support/manual_clock.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// Builds a test node whose name and entryId are derived from the id, with number 1 and an optional
// association string.
SelectionPtr node(const QString &id, std::optional<QString> associatedTo = std::nullopt)
{
    auto s = std::make_shared<Selection>(id, id + QStringLiteral(" name"),
                                         QStringLiteral("::e-") + id, 1);
    s->associatedTo = std::move(associatedTo);
    return s;
}

TEST(SelectionId, TimeInBase36AndFourRandomDigits)
{
    // The clock override fixes the time, so the first id group is always the same; only the two
    // random groups vary, which is why the regex allows any base-36 digits there.
    test::ManualClock clock(std::chrono::milliseconds(1'700'000'000'000));
    ScopedClockOverride override(clock);
    const QString id = generateUniqueId();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^loyw3v28-[0-9a-z]{2}-[0-9a-z]{2}$"))
                    .match(id)
                    .hasMatch())
        << id.toStdString();
}

TEST(Selection, ClonePreservingIdRemapsAssociationsInsideTheSubtree)
{
    auto unit = node(QStringLiteral("unit"));
    unit->hidden = true;
    unit->constraints = SharedList<Constraint>{std::make_shared<Constraint>()};
    unit->rules = SharedList<Rule>{std::make_shared<Rule>()};
    unit->costs = SharedList<Cost>{std::make_shared<Cost>(Cost{QStringLiteral("pts"),
                                                              QStringLiteral("t"),
                                                              QStringLiteral("80")})};
    unit->counters = NamedCounters{{QStringLiteral("wounds"), 3}};
    auto stackA = node(QStringLiteral("stackA"));
    auto stackB = node(QStringLiteral("stackB"));
    auto holder = node(QStringLiteral("holder"), QStringLiteral("stackA::outside"));
    stackB->children().push_back(holder);
    unit->children() = {stackA, stackB};

    // The copy keeps the root id, but every descendant gets a new one. An association that points
    // at a renamed node inside the copied subtree is rewritten to the new id, while an id outside
    // the subtree, such as "outside", is kept.
    const SelectionPtr copy = unit->clone(true);

    EXPECT_EQ(copy->id, u"unit");
    ASSERT_EQ(copy->selections->size(), 2u);
    const auto &copyA = (*copy->selections)[0];
    const auto &copyHolder = (*(*copy->selections)[1]->selections)[0];
    EXPECT_NE(copyA->id, u"stackA");
    EXPECT_NE((*copy->selections)[1]->id, u"stackB");
    EXPECT_EQ(copyHolder->associatedToIds(), (QStringList{copyA->id, QStringLiteral("outside")}));
    // The original holder's association is left untouched.
    EXPECT_EQ(holder->associatedTo, u"stackA::outside");
    // hidden is not carried over into the copy.
    EXPECT_FALSE(copy->hidden.has_value());
    // Constraints and rules are shared by pointer, while costs are new objects that hold equal
    // values.
    EXPECT_EQ((*copy->constraints)[0], (*unit->constraints)[0]);
    EXPECT_EQ((*copy->rules)[0], (*unit->rules)[0]);
    EXPECT_NE((*copy->costs)[0], (*unit->costs)[0]);
    EXPECT_EQ((*copy->costs)[0]->value, u"80");
    EXPECT_EQ(copy->counters, unit->counters);
    EXPECT_TRUE(copyA->selections.has_value()) << "a copied node always has a child list";
    // Without the flag, the root id changes as well.
    EXPECT_NE(unit->clone()->id, u"unit");
}

TEST(Selection, CloneDeepCopiesProfilesAndCategories)
{
    auto unit = node(QStringLiteral("u"));
    auto profile = std::make_shared<Profile>();
    profile->characteristics.emplace_back(QStringLiteral("A"), QStringLiteral("t"),
                                          QStringLiteral("2"));
    unit->profiles = ProfileList{profile};
    Category category;
    category.name = QStringLiteral("Infantry");
    category.profiles.push_back(profile);
    unit->categories = std::vector<Category>{category};

    // Editing the copy's profile and the profile inside its category must not reach the original,
    // so both are deep copies.
    const auto copy = unit->clone();
    (*copy->profiles)[0]->characteristics[0].value = QStringLiteral("3");
    (*copy->categories)[0].profiles[0]->name = QStringLiteral("changed");
    EXPECT_EQ(profile->characteristics[0].value, u"2");
    EXPECT_TRUE(profile->name.isEmpty());
    EXPECT_EQ((*copy->categories)[0].name, u"Infantry");
}

TEST(Selection, AssociatedToIds)
{
    // The empty segment between the two "::" separators is skipped.
    auto s = node(QStringLiteral("s"), QStringLiteral("a::::b"));
    EXPECT_EQ(s->associatedToIds(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // An empty list clears the optional instead of storing an empty string.
    s->setAssociatedToIds({});
    EXPECT_FALSE(s->associatedTo.has_value());
    EXPECT_TRUE(s->associatedToIds().isEmpty());
}

TEST(Selection, Counters)
{
    auto s = node(QStringLiteral("s"));
    // Blank names are ignored, and "Kills;" is stored as "Kills".
    s->setCounter(QStringLiteral("  "), 4);
    EXPECT_FALSE(s->counters.has_value());
    s->setCounter(QStringLiteral("Kills;"), 2);
    EXPECT_EQ(s->counters, (NamedCounters{{QStringLiteral("Kills"), 2}}));
    // Decrementing a counter that does not exist starts it from 0, which gives -1.
    s->decrementCounter(QStringLiteral("Lost"));
    EXPECT_EQ(s->counters->value(QStringLiteral("Lost")), -1);
    s->setCounter(QStringLiteral("N"), 3);
    // "N Copy" is already taken, so duplicating N picks "N Copy 1" and gives it N's value.
    s->setCounter(QStringLiteral("N Copy"), 1);
    s->duplicateCounter(QStringLiteral("N"));
    EXPECT_EQ(s->counters->value(QStringLiteral("N Copy 1")), 3);
    s->removeCounter(QStringLiteral("Kills;"));
    EXPECT_TRUE(s->counters->contains(QStringLiteral("Kills"))) << "removal takes the exact name";
    // Removing the last counter resets the optional.
    for (const QString &name : s->counters->keys())
        s->removeCounter(name);
    EXPECT_FALSE(s->counters.has_value());
}

TEST(Selection, NotesRenameAndDeployed)
{
    auto s = node(QStringLiteral("s"));
    // setNotes keeps the newline but drops the tab and the tags.
    s->setNotes(QStringLiteral("line 1\nline 2\t<b>x</b>"));
    EXPECT_EQ(s->notes, u"line 1\nline 2x");
    // A name made only of brackets becomes empty, and long names are cut to 50 characters.
    s->rename(QStringLiteral("[]"));
    EXPECT_EQ(s->name, u"");
    s->rename(QString(60, QLatin1Char('n')));
    EXPECT_EQ(s->name.size(), 50);
    s->toggleDeployed();
    EXPECT_EQ(s->deployed, true);
    s->toggleDeployed();
    EXPECT_EQ(s->deployed, false);
}

TEST(Category, FromCategoryLink)
{
    // The link's target becomes entryId, and the link's own id becomes id.
    CategoryLink link{QStringLiteral("target"), QStringLiteral("link"), true,
                      QStringLiteral("Battleline")};
    const Category category = Category::fromCategoryLink(link);
    EXPECT_TRUE(category.primary);
    EXPECT_EQ(category.entryId, u"target");
    EXPECT_EQ(category.id, u"link");
    EXPECT_EQ(category.name, u"Battleline");
    EXPECT_TRUE(category.rules.empty());
}

} // namespace
} // namespace kestrine

namespace kestrine {
namespace {

TEST(Characteristic, ModifiedTokensAndJson)
{
    Characteristic c(QStringLiteral("Keywords"), QStringLiteral("k"), QStringLiteral("Assault"));
    // Tokens are trimmed, a blank token is not stored, and lookup ignores a trailing '*'. toJson
    // leaves out the modified tokens and writes isModified as false even after tokens were marked.
    c.markTokenModified(QStringLiteral(" Lethal Hits"));
    c.markTokenModified(QStringLiteral("   "));
    EXPECT_TRUE(c.isTokenModified(QStringLiteral("Lethal Hits* ")));
    EXPECT_FALSE(c.isTokenModified(QStringLiteral("Assault")));
    EXPECT_EQ(c.modifiedTokens.size(), 1);
    EXPECT_EQ(dumpCompact(c.toJson()),
              uR"({"name":"Keywords","typeId":"k","value":"Assault","isModified":false})");
}

} // namespace
} // namespace kestrine
