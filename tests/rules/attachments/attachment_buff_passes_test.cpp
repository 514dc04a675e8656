#include "test_host.h"

#include "rules/attachments/attachment_suspension.h"
#include "rules/headless_rules_host.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

QString gunValues(const Selection &unit)
{
    const Selection &gun = *unit.selections->front();
    if (!gun.profiles || gun.profiles->empty())
        return u"no profile"_qs;
    QStringList values;
    for (const auto &c : gun.profiles->front()->characteristics)
        values << c.name + u'=' + c.value;
    return values.join(u' ');
}

// A leader whose entry buffs the Ranged Weapons of its attachment partners ("associations",
// attacks) and of its whole attached group, itself included ("group", strength), and a second
// leader without buffs, both on one squad; run through the rules passes with the attachment
// services.
class AttachmentBuffPassesTest : public ::testing::Test
{
protected:
    AttachmentBuffPassesTest()
    {
        host.gameSystem().setValue(test::loadGameSystemFixture("index.gst"));
        host.catalogue().setValue(test::loadCatalogueFixture("attachment_buffs.cat"));
        host.populateSharedSelectionEntries(true);
        first = test::makeSelection(u"first"_qs, u"::leader"_qs, 1, u"model"_qs);
        test::addChild(*first,
                       test::makeSelection(u"g1"_qs, u"::leader::leader-gun"_qs, 1, u"upgrade"_qs));
        second = test::makeSelection(u"second"_qs, u"::aide"_qs, 1, u"model"_qs);
        test::addChild(*second,
                       test::makeSelection(u"g2"_qs, u"::aide::aide-gun"_qs, 1, u"upgrade"_qs));
        squad = test::makeSelection(u"squad"_qs, u"::squad"_qs, 1, u"unit"_qs);
        test::addChild(*squad,
                       test::makeSelection(u"g3"_qs, u"::squad::squad-gun"_qs, 1, u"upgrade"_qs));
        // As read from a roster file: the profile lists are there for the passes to fill.
        for (const auto &unit : {first, second, squad})
            unit->selections->front()->profiles = ProfileList();
        first->attached = u"squad"_qs;
        second->attached = u"squad"_qs;
        list = test::makeList({{first, second, squad}});
    }
    ~AttachmentBuffPassesTest() override { AttachmentSuspension::clear(); }

    void recalculate() { (void)host.rules().runUpdatePasses(list, true); }

    HeadlessRulesHost host;
    SelectionPtr first, second, squad;
    std::shared_ptr<ArmyList> list;
};

TEST_F(AttachmentBuffPassesTest, BuffsReachPartnersAndGroups)
{
    recalculate();
    EXPECT_EQ(gunValues(*squad), u"A=3 S=5");
    EXPECT_EQ(gunValues(*first), u"A=1 S=5");
    // The other leader is in the group but no partner of the first.
    EXPECT_EQ(gunValues(*second), u"A=1 S=5");
}

TEST_F(AttachmentBuffPassesTest, SuspendedUnitsNeitherGiveNorGet)
{
    for (const QString &dead : {u"squad"_qs, u"first"_qs}) {
        SCOPED_TRACE(dead.toStdString());
        AttachmentSuspension::set(list->id, {dead});
        recalculate();
        EXPECT_EQ(gunValues(*squad), u"A=2 S=4");
        // A "group" buff always reaches the source's own unit.
        EXPECT_EQ(gunValues(*first), u"A=1 S=5");
        EXPECT_EQ(gunValues(*second), u"A=1 S=4");
    }
    AttachmentSuspension::set(list->id, {});
    recalculate();
    EXPECT_EQ(gunValues(*squad), u"A=3 S=5");
}

} // namespace
} // namespace kestrine
