/*
 * Checks DetachmentUtils on small hand-built lists. The tests cover which detachment names are
 * read from a list depending on its game system and how a catalogue name splits into faction
 * candidates. They also check that RulesListServices gives the same names and reads points limits
 * from stored cost limits.
 */
#include "rules/engine/detachment_utils.h"
#include "rules/rules_list_services.h"

#include "test_host.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using test::addChild;
using test::makeSelection;

// Builds a top-level selection with one child per listed name, each child's id being its name plus
// "-id".
SelectionPtr pick(const QString &name, const QStringList &children)
{
    auto selection = makeSelection(name, name);
    selection->name = name;
    for (const QString &child : children) {
        auto made = makeSelection(child + u"-id"_qs, child);
        made->name = child;
        addChild(*selection, made);
    }
    return selection;
}

// Makes one force per selection list, in order.
ArmyList listOf(const QString &gameSystemId, std::vector<SelectionList> forces)
{
    ArmyList::Fields fields;
    fields.gameSystemId = gameSystemId;
    for (auto &selections : forces) {
        auto force = std::make_shared<Force>();
        force->selections = std::move(selections);
        fields.forces.push_back(force);
    }
    return ArmyList(std::move(fields));
}

TEST(DetachmentUtilsTest, SelectedDetachmentNames)
{
    const QString tenth = u"sys-352e-adc2-7639-d6a9"_qs;
    // Under this system id, children of "Detachment" and "Detachment Choice 2" are read, while
    // "Battle Size" and lowercase "detachment" are not. The empty child name is dropped, and the
    // repeated "Gladius Task Force" is kept once, in first-seen order.
    EXPECT_EQ(DetachmentUtils::selectedDetachmentNames(
                  listOf(tenth, {{pick(u"Detachment"_qs, {u"Gladius Task Force"_qs, u""_qs})},
                                 {pick(u"Detachment Choice 2"_qs, {u"Gladius Task Force"_qs, u"Firestorm"_qs}),
                                  pick(u"Battle Size"_qs, {u"Strike Force"_qs}), pick(u"detachment"_qs, {u"Lower"_qs})}})),
              (QStringList{u"Gladius Task Force"_qs, u"Firestorm"_qs}));
    // Under "quorvane" the names come from "Force Options", not from "Detachment".
    EXPECT_EQ(DetachmentUtils::selectedDetachmentNames(
                  listOf(u"quorvane"_qs, {{pick(u"Force Options"_qs, {u"Vanguard"_qs}), pick(u"Detachment"_qs, {u"X"_qs})}})),
              QStringList{u"Vanguard"_qs});
    // An unrecognised system gives no names.
    EXPECT_TRUE(DetachmentUtils::selectedDetachmentNames(
                    listOf(u"generic-game"_qs, {{pick(u"Detachment"_qs, {u"Gladius"_qs})}}))
                    .isEmpty());
    EXPECT_EQ(RulesListServices().selectedDetachmentNames(listOf(tenth, {{pick(u"Detachment"_qs, {u"A"_qs})}})),
              QStringList{u"A"_qs});
}

TEST(DetachmentUtilsTest, FactionCandidates)
{
    const struct
    {
        const char16_t *catalogue;
        QStringList candidates;
    } cases[] = {
        {u"Imperium - Adeptus Astartes - Space Marines", {u"Space Marines"_qs, u"Adeptus Astartes"_qs, u"Imperium"_qs}},
        {u"Imperium - Space Marines - My Pack [Homebrew]", {u"Space Marines"_qs, u"Imperium"_qs}},
        {u"Orks [Homebrew]", {u"Orks"_qs}},
        {u"Necrons", {u"Necrons"_qs}},
        {u" - Chaos -  - Daemons ", {u"Daemons"_qs, u"Chaos"_qs}},
        {u"", {}},
    };
    // Parts split on " - " are trimmed, empty parts are dropped, and the rest are listed last part
    // first. A trailing part with " [Homebrew]" is dropped when other parts exist, but a lone
    // "Orks [Homebrew]" still yields "Orks".
    for (const auto &c : cases)
        EXPECT_EQ(DetachmentUtils::factionCandidatesForCatalogue(QString::fromUtf16(c.catalogue)), c.candidates);
}

TEST(DetachmentUtilsTest, StoredLimitsThroughTheListServices)
{
    // "quorvane" takes its limit from a "pts" cost limit, while "wh40k-10e" gives none.
    EXPECT_EQ(RulesListServices().pointsLimitFromCostLimits(u"quorvane"_qs, {{u"a"_qs, u"pts"_qs, u"750"_qs}}), 750);
    EXPECT_EQ(RulesListServices().pointsLimitFromCostLimits(u"wh40k-10e"_qs, {{u"a"_qs, u"pts"_qs, u"750"_qs}}),
              std::nullopt);
}

} // namespace
} // namespace kestrine
