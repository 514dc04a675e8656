/*
 * Tests KilledAttachmentRecalc, which turns a list's killed unit ids into attachment suspensions
 * and reruns the rules through an AttachmentRecalcController. A rerun may load the list's
 * catalogue first; afterwards the controller's edited list and catalogue are put back. sync
 * returns true only when the suspension changed and the rerun succeeded. FakeController records
 * loads and reruns and can be made to fail either step. SlowController, with Gate, holds each
 * catalogue load open so two overlapping sync calls can be seen to run one after the other.
 */
#include "test_host.h"

#include "rules/attachments/attached_buff_service.h"
#include "rules/attachments/attachment_suspension.h"
#include "rules/attachments/killed_attachment_recalc.h"
#include "support/started_task.h"
#include "support/task_runner.h"

#include "foundation/errors.h"

#include <gtest/gtest.h>

#include <coroutine>

namespace kestrine {
namespace {

// A controller that records what the recomputation asks of it.
class FakeController final : public AttachmentRecalcController
{
public:
    // The list the controller holds; tests compare it with the edited list to see that it was put
    // back.
    std::shared_ptr<ArmyList> current;
    std::optional<QString> catalogueName;
    QStringList loads;
    // For each recalculation: the list's name and the partners its first unit had meanwhile.
    QStringList recalculated;
    // Makes recalculate throw StateError after recording the list.
    bool failRecalculation = false;
    // Makes loadCatalogue throw IoError before any catalogue counts as loaded.
    bool failLoads = false;

    std::shared_ptr<ArmyList> armyList() override { return current; }
    void setArmyList(std::shared_ptr<ArmyList> list) override { current = std::move(list); }
    std::optional<QString> loadedCatalogueName() override { return catalogueName; }
    void clearSelectionEntriesFromLinks() override {}
    // Records "gameSystem/name"; the throw comes before catalogueName changes, so a failed load
    // leaves the old name.
    QCoro::Task<> loadCatalogue(QString gameSystemName, QString name) override
    {
        loads << gameSystemName + u'/' + name;
        if (failLoads)
            throw IoError(u"no such catalogue"_qs);
        catalogueName = name;
        co_return;
    }
    void populateSharedSelectionEntries() override {}
    // current is set before the throw, so a failed rerun leaves the rerun list held and restoring
    // it is the recalc's job.
    void recalculate(std::shared_ptr<ArmyList> list) override
    {
        current = list;
        if (failRecalculation)
            throw StateError(u"engine broke"_qs);
        // In leaderList the first unit is the leader, so 0 partners means its squad was suspended
        // and 1 means it was not.
        const auto &first = *list->forces().front()->selections.front();
        recalculated << list->name + u':' +
                            QString::number(
                                AttachedBuffService::attachmentPartners(*list, first).size());
    }
};

// The leader is attached to the squad; the loner is in no attachment. id and name match, so
// recorded reruns name the list by id.
std::shared_ptr<ArmyList> leaderList(const QString &id, const QString &catalogue)
{
    auto leader = test::makeSelection(u"leader"_qs, u"::captain"_qs, 1, u"unit"_qs);
    auto squad = test::makeSelection(u"squad"_qs, u"::squad"_qs, 1, u"unit"_qs);
    auto loner = test::makeSelection(u"loner"_qs, u"::tank"_qs, 1, u"unit"_qs);
    leader->attached = u"squad"_qs;
    auto list = test::makeList({{leader, squad, loner}});
    list->id = id;
    list->name = id;
    list->catalogue = catalogue;
    list->gameSystemName = u"40k"_qs;
    return list;
}

class KilledAttachmentRecalcTest : public ::testing::Test
{
protected:
    // Suspension state outlives the fixture, so it is cleared here.
    ~KilledAttachmentRecalcTest() override { AttachmentSuspension::clear(); }

    FakeController controller;
    // Declared after the controller, so it is built after the controller it uses.
    KilledAttachmentRecalc recalc{controller};
};

TEST_F(KilledAttachmentRecalcTest, KillsOfAttachedUnitsSuspendAndUndo)
{
    auto own = leaderList(u"own"_qs, u"Marines"_qs);
    auto edited = leaderList(u"edited"_qs, u"Marines"_qs);
    controller.current = edited;
    controller.catalogueName = u"Marines"_qs;

    // The catalogue is already loaded, so the rules rerun with no load.
    EXPECT_TRUE(test::runTask(recalc.sync(own, {u"squad"_qs})));
    EXPECT_TRUE(AttachmentSuspension::isSuspended(*own, u"squad"_qs));
    // The leader had no partner while the rules were rerun; the edited list is back afterwards.
    EXPECT_EQ(controller.recalculated, QStringList{u"own:0"_qs});
    EXPECT_EQ(controller.current, edited);

    // The same kills again, or an extra kill outside any attachment, change nothing.
    EXPECT_FALSE(test::runTask(recalc.sync(own, {u"squad"_qs})));
    // The loner is in no attachment, so the suspended set stays the same.
    EXPECT_FALSE(test::runTask(recalc.sync(own, {u"squad"_qs, u"loner"_qs})));
    EXPECT_EQ(controller.recalculated.size(), 1);

    // Undoing the last kill reruns the rules without suspension.
    EXPECT_TRUE(test::runTask(recalc.sync(own, {u"loner"_qs})));
    EXPECT_FALSE(AttachmentSuspension::hasEntry(u"own"_qs));
    EXPECT_EQ(controller.recalculated.last(), u"own:1");
    EXPECT_TRUE(controller.loads.isEmpty());
}

TEST_F(KilledAttachmentRecalcTest, KillOutsideAttachmentsChangesNothing)
{
    auto own = leaderList(u"own"_qs, u"Marines"_qs);
    controller.catalogueName = u"Marines"_qs;
    // No attached unit is killed, so nothing is suspended before or after and no rerun happens.
    EXPECT_FALSE(test::runTask(recalc.sync(own, {u"loner"_qs})));
    EXPECT_TRUE(controller.recalculated.isEmpty());
}

TEST_F(KilledAttachmentRecalcTest, OpponentCatalogueLoadedAndRestored)
{
    auto opponent = leaderList(u"opponent"_qs, u"Necrons"_qs);
    auto edited = leaderList(u"edited"_qs, u"Marines"_qs);
    controller.current = edited;
    controller.catalogueName = u"Marines"_qs;
    // Necrons is not the loaded catalogue, so it is loaded for the rerun and Marines loaded again
    // after.
    EXPECT_TRUE(test::runTask(recalc.sync(opponent, {u"leader"_qs})));
    EXPECT_EQ(controller.loads, (QStringList{u"40k/Necrons"_qs, u"40k/Marines"_qs}));
    EXPECT_EQ(controller.catalogueName, u"Marines");
    EXPECT_EQ(controller.current, edited);
}

TEST_F(KilledAttachmentRecalcTest, FailedRecalculationRestoresAndRetries)
{
    auto own = leaderList(u"own"_qs, u"Marines"_qs);
    auto edited = leaderList(u"edited"_qs, u"Marines"_qs);
    controller.current = edited;
    controller.catalogueName = u"Marines"_qs;
    controller.failRecalculation = true;
    // A throwing rerun makes sync return false while still restoring the edited list.
    EXPECT_FALSE(test::runTask(recalc.sync(own, {u"leader"_qs})));
    EXPECT_EQ(controller.current, edited);

    controller.failRecalculation = false;
    // The same kills succeed on retry, so the failed call left nothing that marks them as done.
    EXPECT_TRUE(test::runTask(recalc.sync(own, {u"leader"_qs})));

    auto other = leaderList(u"other"_qs, u"Orks"_qs);
    controller.failLoads = true;
    // A failing load also returns false and leaves no suspension stored for that list.
    EXPECT_FALSE(test::runTask(recalc.sync(other, {u"leader"_qs})));
    EXPECT_EQ(controller.current, edited);
    EXPECT_FALSE(AttachmentSuspension::hasEntry(u"other"_qs));
}

// endSession clears every suspension but reruns the rules only for the list passed in, and only if
// that list had one.
TEST_F(KilledAttachmentRecalcTest, EndSessionRerunsOnlyTheSuspendedOwnList)
{
    auto own = leaderList(u"own"_qs, u"Marines"_qs);
    auto opponent = leaderList(u"opponent"_qs, u"Marines"_qs);
    controller.catalogueName = u"Marines"_qs;
    ASSERT_TRUE(test::runTask(recalc.sync(opponent, {u"squad"_qs})));
    const auto before = controller.recalculated.size();

    // Only the opponent had a suspension: it is cleared, no rules rerun.
    test::runTask(recalc.endSession(own));
    EXPECT_FALSE(AttachmentSuspension::hasEntry(u"opponent"_qs));
    EXPECT_EQ(controller.recalculated.size(), before);

    ASSERT_TRUE(test::runTask(recalc.sync(own, {u"squad"_qs})));
    // Set to a different list to show endSession restores whatever was held.
    controller.current = opponent;
    test::runTask(recalc.endSession(own));
    EXPECT_FALSE(AttachmentSuspension::hasEntry(u"own"_qs));
    EXPECT_EQ(controller.recalculated.last(), u"own:1");
    EXPECT_EQ(controller.current, opponent);
    // Nothing stored any more: a second end reruns nothing.
    const auto after = controller.recalculated.size();
    test::runTask(recalc.endSession(own));
    EXPECT_EQ(controller.recalculated.size(), after);
}

// A point a coroutine waits at until the test opens it.
class Gate final
{
public:
    // The returned awaiter skips suspension once the gate is open; otherwise it stores the waiting
    // coroutine for open to resume.
    auto wait()
    {
        struct Awaiter
        {
            Gate *gate;
            bool await_ready() const noexcept { return gate->_open; }
            void await_suspend(std::coroutine_handle<> handle) { gate->_waiting = handle; }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }
    void open()
    {
        _open = true;
        // The handle is taken out before resuming, so one open resumes it at most once.
        if (auto waiting = std::exchange(_waiting, {}))
            waiting.resume();
    }

private:
    bool _open = false;
    std::coroutine_handle<> _waiting;
};

// Holds every catalogue load until the gate opens, so two calls overlap.
class SlowController final : public AttachmentRecalcController
{
public:
    std::shared_ptr<ArmyList> current;
    std::optional<QString> catalogueName = u"Marines"_qs;
    QStringList events;
    Gate gate;

    std::shared_ptr<ArmyList> armyList() override { return current; }
    void setArmyList(std::shared_ptr<ArmyList> list) override
    {
        events << u"restore"_qs;
        current = std::move(list);
    }
    std::optional<QString> loadedCatalogueName() override { return catalogueName; }
    void clearSelectionEntriesFromLinks() override {}
    QCoro::Task<> loadCatalogue(QString, QString name) override
    {
        // Logged before waiting, so the log shows which loads have started while the gate is shut.
        events << u"load "_qs + name;
        co_await gate.wait();
        catalogueName = name;
    }
    void populateSharedSelectionEntries() override {}
    void recalculate(std::shared_ptr<ArmyList> list) override
    {
        events << u"recalculate "_qs + list->name;
    }
};

TEST(KilledAttachmentRecalcQueueTest, CallsRunOneAtATime)
{
    SlowController controller;
    KilledAttachmentRecalc recalc(controller);
    auto opponent = leaderList(u"opponent"_qs, u"Necrons"_qs);
    auto own = leaderList(u"own"_qs, u"Marines"_qs);
    // Both calls start at once; the second must wait for the first to finish.
    test::StartedTask<bool> first(recalc.sync(opponent, {u"squad"_qs}));
    test::StartedTask<bool> second(recalc.sync(own, {u"squad"_qs}));
    test::processEvents();
    // With the first call held in its load, the second has not reached any controller step.
    EXPECT_EQ(controller.events, QStringList{u"load Necrons"_qs});
    controller.gate.open();
    ASSERT_TRUE(first.finish());
    ASSERT_TRUE(second.finish());
    EXPECT_TRUE(first.value());
    EXPECT_TRUE(second.value());
    // The calls never interleave: the own list's rerun comes only after the opponent's rerun and
    // restore.
    EXPECT_EQ(controller.events,
              (QStringList{u"load Necrons"_qs, u"recalculate opponent"_qs, u"restore"_qs,
                           u"load Marines"_qs, u"recalculate own"_qs, u"restore"_qs}));
    // No fixture here, so the suspension state is cleared by hand.
    AttachmentSuspension::clear();
}

} // namespace
} // namespace kestrine
