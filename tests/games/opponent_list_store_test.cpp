/*
 * Tests OpponentListStore, which keeps one opponent per game profile in PlainStore: either a
 * roster stored as XML with its owner, or a faction pick with detachment names and one optional
 * extra value. gameOf maps a game system id to that profile, so wh40k-10e_main shares the
 * wh40k-10e slot. computeKey gives list:<id> for a roster, or fac:<faction>::<detachments joined
 * by |>::<extra> for a pick. computeLabel falls back to "Opponent" when the slot is empty. The
 * fixture registers a loaded PlainStore in a temporary data directory, and loaded() reads a slot
 * back into a fresh store.
 */
#include "games/opponent_list_store.h"

#include "foundation/plain_store.h"
#include "foundation/services.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// Builds a roster named "Opposing " plus its id, with the system id doubling as the system name.
ArmyListPtr roster(const QString &id, const QString &systemId)
{
    ArmyList::Fields fields;
    fields.id = id;
    fields.name = u"Opposing "_qs + id;
    fields.gameSystemId = systemId;
    fields.gameSystemName = systemId;
    fields.catalogue = u"Necrons"_qs;
    fields.disposition = u"Strike"_qs;
    return std::make_shared<ArmyList>(std::move(fields));
}

class OpponentSlot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::runTask(plain->load());
        Services::add<PlainStore>(plain);
    }

    OpponentListStore loaded(const QString &systemId) const
    {
        OpponentListStore store(OpponentListStore::gameOf(systemId));
        test::runTask(store.load());
        return store;
    }

    test::TempDataDir dir;
    ScopedServices services;
    std::shared_ptr<PlainStore> plain = std::make_shared<PlainStore>();
};

TEST_F(OpponentSlot, RosterAndFactionPickRoundTripPerGameProfile)
{
    OpponentListStore tenth(OpponentListStore::gameOf(u"wh40k-10e_main"_qs));
    EXPECT_EQ(tenth.game, u"wh40k-10e");
    EXPECT_TRUE(test::runTask(tenth.save(roster(u"r1"_qs, u"wh40k-10e_main"_qs), u"uid"_qs, QString())));
    // A roster of the other edition does not fit the slot and writes nothing.
    const QStringList before = plain->keys();
    EXPECT_FALSE(test::runTask(tenth.save(roster(u"r2"_qs, u"wh40k-11e"_qs))));
    EXPECT_EQ(plain->keys(), before);
    // The rejected save also leaves the in-memory roster unchanged.
    EXPECT_EQ(tenth.list->id, u"r1");

    const OpponentListStore back = loaded(u"wh40k-10e_main"_qs);
    ASSERT_TRUE(back.list);
    EXPECT_EQ(back.list->name, u"Opposing r1");
    EXPECT_EQ(back.disposition, u"Strike"_qs);
    EXPECT_EQ(back.ownerUserId, u"uid"_qs);
    // The empty username passed on save loads back as nullopt and leaves no key behind.
    EXPECT_EQ(back.ownerUsername, std::nullopt);
    EXPECT_EQ(back.computeKey(), u"list:r1");
    EXPECT_EQ(back.computeLabel(), u"Opposing r1");
    EXPECT_FALSE(plain->contains(u"opponent_owner_username.wh40k-10e"_qs));

    OpponentListStore eleventh(OpponentListStore::gameOf(u"wh40k-11e"_qs));
    test::runTask(eleventh.saveFactionDetachment(u"Necrons"_qs, {u"Awakened Dynasty"_qs, u"Hypercrypt"_qs}, std::nullopt));
    const OpponentListStore pick = loaded(u"wh40k-11e"_qs);
    EXPECT_FALSE(pick.list);
    // The detachments are joined with |, and the missing extra value leaves the last part empty.
    EXPECT_EQ(pick.computeKey(), u"fac:Necrons::Awakened Dynasty|Hypercrypt::");
    EXPECT_EQ(pick.computeLabel(), u"Necrons");
    // The 10th-edition slot is untouched by the 11th-edition pick.
    EXPECT_EQ(loaded(u"wh40k-10e_main"_qs).computeKey(), u"list:r1");

    // A faction pick replaces the roster and drops its owner.
    test::runTask(tenth.saveFactionDetachment(u"Orks"_qs, {}, u"Horde"_qs));
    EXPECT_FALSE(plain->contains(u"opponent_list_xml.wh40k-10e"_qs));
    EXPECT_FALSE(plain->contains(u"opponent_owner_uid.wh40k-10e"_qs));
    EXPECT_EQ(loaded(u"wh40k-10e_main"_qs).computeKey(), u"fac:Orks::::Horde");

    // Clears this slot in memory and in the store; the 11th-edition slot stays set.
    test::runTask(tenth.clearPersisted());
    EXPECT_FALSE(tenth.isSet());
    EXPECT_EQ(loaded(u"wh40k-10e_main"_qs).computeLabel(), u"Opponent");
    EXPECT_TRUE(loaded(u"wh40k-11e"_qs).isSet());
}

TEST_F(OpponentSlot, StoredShapesAndBrokenRostersLoadSafely)
{
    struct Case
    {
        const char *key;
        Json value;
        QString expectedKey;
    };
    // Stored detachments load from a string, an array or anything else. An array keeps only its
    // string items, so 3 is skipped. An object or an empty string gives no detachments.
    const std::vector<Case> cases = {
        {"opponent_detachment.wh40k-10e", Json("Gladius"), u"fac:Orks::Gladius::"_qs},
        {"opponent_detachment.wh40k-10e", Json(""), u"fac:Orks::::"_qs},
        {"opponent_detachment.wh40k-10e", Json::array({"A", 3, "B"}), u"fac:Orks::A|B::"_qs},
        {"opponent_detachment.wh40k-10e", Json::object(), u"fac:Orks::::"_qs},
    };
    test::runTask(plain->setValue(u"opponent_faction.wh40k-10e"_qs, Json("Orks")));
    for (const Case &c : cases) {
        test::runTask(plain->setValue(QString::fromLatin1(c.key), c.value));
        EXPECT_EQ(loaded(u"wh40k-10e"_qs).computeKey(), c.expectedKey) << c.value.dump();
    }

    test::LogCapture log;
    // Unparsable roster XML leaves the slot unset and logs a severe error. isSet is expected false
    // even though the faction key written above is still stored.
    test::runTask(plain->setValue(u"opponent_list_xml.wh40k-10e"_qs, Json("<roster><unclosed")));
    const OpponentListStore broken = loaded(u"wh40k-10e"_qs);
    EXPECT_FALSE(broken.isSet());
    ASSERT_FALSE(log.messages(LogLevel::Severe).isEmpty());
    EXPECT_TRUE(log.messages(LogLevel::Severe).front().startsWith(u"Error loading opponent list: "));
}

} // namespace
} // namespace kestrine
