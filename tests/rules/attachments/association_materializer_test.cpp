/*
 * Checks that AssociationMaterializer::materialize returns a new list. In the copy, each holder
 * selection whose associatedTo names models is split into pieces placed under those models, while
 * the list passed in stays as it was. Squad builds one unit with a stack of troopers, a single
 * sergeant and a holder. describe() renders any selection tree as "segment x number" with its
 * children, so one string compares a whole tree. The last two tests run
 * AssociationService::prepareForExport without and with a rules host.
 */
#include "test_host.h"

#include "rules/attachments/association_materializer.h"
#include "rules/attachments/association_service.h"
#include "rules/engine/path_segments.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// A reconcile step that does nothing, so materialize runs without rules data.
const auto noReconcile = [](Selection &) {};

// Recurses through the children. For example, entry "squad::trooper" with number 3 and a gun child
// renders as "trooperx3(gunx3)".
QString describe(const Selection &selection)
{
    QStringList parts;
    for (const auto &child : roster::children(selection))
        parts << describe(*child);
    QString text =
        pathLastSegment(selection.entryId).toString() + u'x' + QString::number(selection.number);
    if (!parts.isEmpty())
        text += u'(' + parts.join(u',') + u')';
    return text;
}

// Unit u: a stack of three models "a" (each with a gun), a single model "b", and holder h.
struct Squad
{
    SelectionPtr unit = test::makeSelection(u"u"_qs, u"squad"_qs, 1, u"unit"_qs);
    SelectionPtr stack = test::makeSelection(u"a"_qs, u"squad::trooper"_qs, 3, u"model"_qs);
    SelectionPtr single = test::makeSelection(u"b"_qs, u"squad::sarge"_qs, 1, u"model"_qs);
    SelectionPtr holder = test::makeSelection(u"h"_qs, u"squad::kit"_qs, 3, u"upgrade"_qs);
    std::shared_ptr<ArmyList> list;

    Squad()
    {
        test::addChild(*stack,
                       test::makeSelection(u"g"_qs, u"squad::trooper::gun"_qs, 3, u"upgrade"_qs));
        test::addChild(*unit, stack);
        test::addChild(*unit, single);
        test::addChild(*unit, holder);
        list = test::makeList({{unit}});
    }

    // The copied unit is the first selection of the copy's first force.
    [[nodiscard]] const Selection &copied(const std::shared_ptr<ArmyList> &copy) const
    {
        return *copy->forces().front()->selections.front();
    }
};

TEST(AssociationMaterializerTest, PiecesGoToTheirModels)
{
    Squad s;
    // Two units go to stack a and one to b. Stack a splits 1 + 2, and its guns split the same way.
    // The two-model part carries a kit of 2, and the sergeant carries a kit of 1.
    s.holder->setAssociatedToIds({u"a"_qs, u"b"_qs, u"a"_qs});
    const auto copy = AssociationMaterializer::materialize(*s.list, noReconcile);
    const Selection &unit = s.copied(copy);
    // The stack splits into one model and two carrying a piece of 2; the holder is gone.
    EXPECT_EQ(describe(unit), u"squadx1(trooperx1(gunx1),trooperx2(gunx2,kitx2),sargex1(kitx1))");
    EXPECT_EQ(unit.id, u"u");
    // This is the second child of the second model entry: the kit piece carried by the two-model
    // trooper stack.
    const Selection &piece = *unit.selections->at(1)->selections->at(1);
    // A piece has no assignments of its own and gets a fresh id instead of the holder's "h".
    EXPECT_FALSE(piece.associatedTo.has_value());
    EXPECT_NE(piece.id, u"h");
    // The list given in is unchanged.
    EXPECT_EQ(describe(*s.unit), u"squadx1(trooperx3(gunx3),sargex1,kitx3)");
    // setAssociatedToIds stores the ids joined with "::".
    EXPECT_EQ(s.holder->associatedTo, u"a::b::a");
}

TEST(AssociationMaterializerTest, SharingOutPicksWhenAStackSplits)
{
    Squad s;
    // The stack and its guns become 5. A single banner is added, and a holder of 2 is assigned
    // twice to a.
    s.stack->number = 5;
    s.stack->selections->front()->number = 5;
    test::addChild(*s.stack,
                   test::makeSelection(u"one"_qs, u"squad::trooper::banner"_qs, 1, u"upgrade"_qs));
    s.holder->number = 2;
    s.holder->setAssociatedToIds({u"a"_qs, u"a"_qs});
    const auto copy = AssociationMaterializer::materialize(*s.list, noReconcile);
    // 1 × 2 ÷ 5 rounds to 0, so the banner stays with the three.
    EXPECT_EQ(describe(s.copied(copy)),
              u"squadx1(trooperx3(gunx3,bannerx1),trooperx2(gunx2,kitx2),sargex1)");
}

TEST(AssociationMaterializerTest, UnplacedUnitsStayOnTheHolder)
{
    Squad s;
    s.holder->number = 4;
    // "deleted" names no selection in the unit. b is named twice, but it is a single model.
    s.holder->setAssociatedToIds({u"b"_qs, u"deleted"_qs, u"b"_qs});
    const auto copy = AssociationMaterializer::materialize(*s.list, noReconcile);
    const Selection &unit = s.copied(copy);
    // b has one model, so only one unit is placed; the rest stay without assignments.
    EXPECT_EQ(describe(unit), u"squadx1(trooperx3(gunx3),sargex1(kitx1),kitx3)");
    // 4 units minus the 1 placed leaves 3 on the holder, which keeps no associatedTo.
    EXPECT_FALSE(unit.selections->back()->associatedTo.has_value());
}

TEST(AssociationMaterializerTest, ListWithoutHoldersComesBackEqual)
{
    Squad s;
    std::vector<QString> reconciled;
    // The reconcile callback runs once per unit, here only "u".
    const auto copy = AssociationMaterializer::materialize(
        *s.list, [&reconciled](Selection &unit) { reconciled.push_back(unit.id); });
    // Even with no holders, a new list object comes back, with the same tree and the same unit id.
    EXPECT_NE(copy, s.list);
    EXPECT_EQ(describe(s.copied(copy)), describe(*s.unit));
    EXPECT_EQ(s.copied(copy).id, u"u");
    EXPECT_EQ(reconciled, std::vector<QString>{u"u"_qs});
}

TEST(AssociationMaterializerTest, ExportPreparationFallsBackToTheList)
{
    Squad s;
    s.holder->setAssociatedToIds({u"a"_qs});
    // Reconciling needs a rules host; without one the list goes out as it is.
    test::LogCapture log;
    AssociationService service;
    // Without a rules host, the same list pointer comes back and exactly one Severe message
    // starting with the given prefix is logged.
    const auto prepared = service.prepareForExport(s.list);
    EXPECT_EQ(prepared, s.list);
    ASSERT_EQ(log.messages(LogLevel::Severe).size(), 1);
    EXPECT_TRUE(log.messages(LogLevel::Severe)
                    .front()
                    .startsWith(u"Association export preparation failed: "));
}

TEST(AssociationMaterializerTest, ExportPreparationReconcilesFirst)
{
    // With a TestRulesHost set up with the associations fixture, export preparation can reconcile
    // before materializing.
    test::TestRulesHost host;
    host.gameSystem().setValue(test::loadGameSystemFixture("index.gst"));
    host.catalogue().setValue(test::loadCatalogueFixture("associations.cat"));
    host.populateSharedSelectionEntries(true);
    auto unit = test::makeSelection(u"u"_qs, u"bike-squad"_qs, 1, u"unit"_qs);
    test::addChild(*unit, test::makeSelection(u"r"_qs, u"bike-squad::rider"_qs, 2, u"model"_qs));
    // The holder's entry id carries the link id "lk-gear1" before the entry id "kit".
    test::addChild(*unit,
                   test::makeSelection(u"k"_qs, u"bike-squad::lk-gear1::kit"_qs, 2, u"upgrade"_qs));
    const auto list = test::makeList({{unit}});
    // The kit holder has no assignments yet; reconciling fills both units onto the riders.
    const auto prepared = AssociationService().prepareForExport(list);
    // Both kit units land on the same stack of two riders, so the stack is not split and the
    // holder disappears.
    EXPECT_EQ(describe(*prepared->forces().front()->selections.front()),
              u"bike-squadx1(riderx2(kitx2))");
}

} // namespace
} // namespace kestrine
