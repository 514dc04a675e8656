/*
 * Tests ListFreezeService against a fake roster controller registered in Services, with a manual
 * clock so the freeze stamp is known and a log capture for reading messages. The fixture stores
 * list l1 as generated XML. Its metadata table puts an unrelated l2 row before l1's row, so the
 * tests can check that only the matching row changes. setFrozen returns a task that runTask drives
 * to completion. Failure is reported through the task's result, the controller's shown errors and
 * a Severe log entry, not by throwing.
 */
#include "gamedata/list_freeze_service.h"

#include "fake_roster_controller.h"

#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/task_runner.h"

#include "foundation/services.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

class ListFreezeServiceTest : public ::testing::Test
{
protected:
    // The body runs after every member is built, so the controller is registered inside the
    // ScopedServices scope and with the clock override already active.
    ListFreezeServiceTest()
    {
        Services::add<RosterController>(controller);
        ArmyList list({.id = QStringLiteral("l1"), .name = QStringLiteral("List"),
                       .gameSystemId = QStringLiteral("sys")});
        controller->files.insert(QStringLiteral("l1"), ArmyListParser::generateXml(list));
        ArmyListMetadata row = ArmyListMetadata::fromArmyList(list);
        // A distinct lastModified lets the test prove that freezing leaves this timestamp
        // untouched.
        row.lastModified = Timestamp::utc(Micros(42));
        ArmyListMetadata other;
        other.id = QStringLiteral("l2");
        controller->armyListMetadata().setValue({other, row});
    }

    test::ManualClock clock{Micros(1'765'000'000'000'000)};
    ScopedClockOverride clockOverride{clock};
    ScopedServices services;
    test::LogCapture logs;
    std::shared_ptr<test::FakeRosterController> controller =
        std::make_shared<test::FakeRosterController>();
};

TEST_F(ListFreezeServiceTest, FreezingStampsFileRowAndEditedList)
{
    auto edited = std::make_shared<ArmyList>(ArmyList::Fields{.id = QStringLiteral("l1")});
    // The controller's currently edited list has the same id, so freezing must stamp this
    // in-memory object too.
    controller->armyList().setValue(edited);

    EXPECT_TRUE(test::runTask(ListFreezeService::setFrozen(QStringLiteral("l1"), true)));

    // This is the manual clock's instant written as UTC with millisecond precision and a Z suffix.
    const QString stamp = QStringLiteral("2025-12-06T05:46:40.000Z");
    EXPECT_TRUE(controller->files.value(QStringLiteral("l1")).contains(QStringLiteral("frozenAt=\"") + stamp + QStringLiteral("\"")));
    const auto &rows = controller->armyListMetadata().value();
    EXPECT_EQ(rows[1].frozenAt, stamp);
    EXPECT_EQ(rows[1].lastModified, Timestamp::utc(Micros(42)));
    // Row 0 is l2, which must stay unfrozen.
    EXPECT_FALSE(rows[0].frozenAt.has_value());
    EXPECT_EQ(edited->frozenAt, stamp);
    EXPECT_TRUE(logs.messages(LogLevel::Info).contains(u"List frozen: l1"));

    EXPECT_TRUE(test::runTask(ListFreezeService::setFrozen(QStringLiteral("l1"), false)));
    // Unfreezing removes the attribute from the stored XML entirely.
    EXPECT_FALSE(controller->files.value(QStringLiteral("l1")).contains(u"frozenAt"));
    EXPECT_FALSE(edited->isFrozen());
}

TEST_F(ListFreezeServiceTest, FailuresAreReportedNotThrown)
{
    // An unknown id fails without throwing. failSaves then makes the save step fail for an
    // existing list.
    EXPECT_FALSE(test::runTask(ListFreezeService::setFrozen(QStringLiteral("missing"), true)));
    controller->failSaves = true;
    EXPECT_FALSE(test::runTask(ListFreezeService::setFrozen(QStringLiteral("l1"), false)));
    // Each failure shows one error naming the direction of the change, in call order.
    EXPECT_EQ(controller->shownErrors,
              (QStringList{QStringLiteral("Error: Could not freeze the list."),
                           QStringLiteral("Error: Could not unfreeze the list.")}));
    EXPECT_EQ(logs.messages(LogLevel::Severe).size(), 2);
    EXPECT_TRUE(logs.messages(LogLevel::Severe)[0].startsWith(u"Error changing frozen state: "));
}

TEST(ListFreezeService, LabelAndTexts)
{
    // A missing or unparsable stamp falls back to the bare label, and a valid one appends text
    // after "Frozen ".
    EXPECT_EQ(ListFreezeService::label(std::nullopt), u"Frozen");
    EXPECT_EQ(ListFreezeService::label(QStringLiteral("not a time")), u"Frozen");
    EXPECT_TRUE(ListFreezeService::label(QStringLiteral("2026-03-01T12:00:00Z")).startsWith(u"Frozen "));
    EXPECT_EQ(ListFreezeService::dialogTitle(false), u"Freeze List");
    EXPECT_EQ(ListFreezeService::dialogTitle(true), u"Unfreeze List");
    EXPECT_EQ(ListFreezeService::dialogText(true, QStringLiteral("X")),
              u"Unfreezing lets \"X\" be edited again. The next time you open it, its points and "
              u"options are brought up to the current game data. This cannot be undone.");
    EXPECT_TRUE(ListFreezeService::dialogText(false, QStringLiteral("X"))
                    .endsWith(u"until you unfreeze it.\n\nStratagems and rules text shown with the "
                              u"list always follow the current reference data."));
}

} // namespace
} // namespace kestrine
