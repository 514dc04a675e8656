/*
 * Shared fixture for the reference picker tests. FakeReferenceProvider serves hand-set unit lists,
 * per-faction lists and datasheets, and it can be made to throw. FakeProviders returns that
 * provider for every game. FakeListDefaults stands in for the list-defaults worker: each build
 * records its request and then waits on a one-shot answer, which the test or autoAnswer completes.
 * PickerTest registers the services, shows a 1000x700 host window and wires the worker into the
 * picker settings that every test passes on.
 */
#pragma once

#include "calculator/detail/one_shot.h"
#include "calculator/mathhammer_reference_picker.h"
#include "calculator/ui/mathhammer_reference_dialogs.h"

#include "app/app_services.h"
#include "games/opponent_list_store.h"
#include "rules/reference/empty_reference_provider.h"

#include "foundation/app_snackbar.h"
#include "foundation/plain_store.h"
#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "support/manual_clock.h"
#include "support/screenshot.h"
#include "support/started_task.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace kestrine::test {

// A reference provider that serves hand-written units and datasheet maps.
class FakeReferenceProvider final : public EmptyReferenceProvider
{
public:
    // Throws when failUnits is set, so tests can cover a unit table that cannot be read.
    QCoro::Task<QList<Unit>> getAllUnits() override
    {
        if (failUnits)
            throw std::runtime_error("tables unreadable");
        QList<Unit> copy = units; // co_return of a member would move it out
        co_return copy;
    }
    // QHash::value yields an empty list for a faction that was never inserted; the second argument
    // is ignored.
    QCoro::Task<QList<Unit>> getUnitsByFaction(QString faction, bool) override { co_return byFaction.value(faction); }
    // Ids in failDetails throw. Ids without a datasheet get an empty JSON object, which the picker
    // treats as unreadable stats.
    QCoro::Task<Json> getUnitDetails(QString unitId) override
    {
        if (failDetails.contains(unitId))
            throw std::runtime_error("datasheet unreadable");
        co_return details.value(unitId, Json::object());
    }

    QList<Unit> units;
    QHash<QString, QList<Unit>> byFaction;
    QHash<QString, Json> details;
    QSet<QString> failDetails;
    bool failUnits = false;
};

class FakeProviders final : public ReferenceProviders
{
public:
    // Every game key maps to the same shared provider, so tests configure it through
    // providers->provider.
    std::shared_ptr<ReferenceDataProvider> providerFor(const QString &) override { return provider; }
    std::shared_ptr<FakeReferenceProvider> provider = std::make_shared<FakeReferenceProvider>();
};

class RecordingBars final : public MessageBarPresenter
{
public:
    void present(const MessageBar &bar) override { bars.push_back(bar); }
    // Joins the newest bar's title and message with '|', or returns an empty string when no bar
    // was shown; the tests compare against strings in that form.
    [[nodiscard]] QString last() const { return bars.empty() ? QString() : bars.back().title + u'|' + bars.back().message; }
    std::vector<MessageBar> bars;
};

// The list-defaults worker as the picker sees it: each build waits until the test answers.
class FakeListDefaults
{
public:
    using Answer = detail::OneShot<std::optional<ListDefaultsUnit>>;

    // The returned callable captures this, so the FakeListDefaults must outlive any build it
    // starts.
    ListDefaultsBuild function()
    {
        return [this](ListDefaultsRequest request) { return build(std::move(request)); };
    }

    QCoro::Task<std::optional<ListDefaultsUnit>> build(ListDefaultsRequest request)
    {
        // The request and its answer slot are both recorded before the wait, so a test can inspect
        // the request and complete the build through answers.back() while it is suspended.
        requests.push_back(request);
        auto answer = std::make_shared<Answer>();
        answers.push_back(answer);
        // With autoAnswer set, the one-shot completes before it is awaited, and the build returns
        // without the test stepping in.
        if (autoAnswer)
            answer->complete(*autoAnswer);
        std::optional<ListDefaultsUnit> unit = co_await *answer;
        co_return unit;
    }

    // Completes only the newest build; older builds still waiting stay suspended. It needs at
    // least one build to have started.
    void answer(std::optional<ListDefaultsUnit> unit) { answers.back()->complete(std::move(unit)); }

    std::vector<ListDefaultsRequest> requests;
    std::vector<std::shared_ptr<Answer>> answers;
    // An empty outer optional means builds wait for answer(). An engaged outer holding an empty
    // inner makes every build return nothing at once.
    std::optional<std::optional<ListDefaultsUnit>> autoAnswer;
};

inline Unit referenceUnit(const QString &id, const QString &name, bool legends = false)
{
    Unit unit;
    unit.id = id;
    unit.name = name;
    // The Legends flag sits only in the JSON data, where the picker's ordering and labels read it.
    unit.data = Json{{"id", id}, {"name", name}, {"isLegends", legends}};
    return unit;
}

// A unit as the worker builds it: one model stack of the given size.
inline ListDefaultsUnit workerUnit(int models, bool savedDefault = false)
{
    auto unit = std::make_shared<Selection>(u"built"_qs, u"Built Squad"_qs, u"e1"_qs, 1);
    unit->type = u"unit"_qs;
    auto stack = std::make_shared<Selection>(u"stack"_qs, u"Marine"_qs, u"e2"_qs, models);
    stack->type = u"model"_qs;
    unit->selections = SelectionList{stack};
    // The points are fixed at 140, whatever the model count, and the catalogue is Imperium - Space
    // Marines.
    auto cost = std::make_shared<Cost>();
    cost->name = u"pts"_qs;
    cost->value = u"140"_qs;
    unit->costs = SharedList<Cost>{cost};
    return ListDefaultsUnit{unit, savedDefault, u"Imperium - Space Marines"_qs};
}

class PickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Services::add<ReferenceProviders>(providers);
        // The plain store is loaded before it is registered.
        runTask(plain->load());
        Services::add<PlainStore>(plain);
        Services::add<PreferenceStore>(PreferenceStore::memory());
        window.resize(1000, 700);
        window.show();
        settings.listDefaults = worker.function();
    }

    // Each call makes a new dialog view parented to the host window, so each pick gets its own
    // view.
    std::shared_ptr<ReferencePickerView> view() { return std::make_shared<ReferencePickerDialogs>(&window); }

    // Returns the first visible top-level widget of type T, or nullptr; hidden dialogs left from
    // earlier steps are skipped.
    template <typename T> T *open() const
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *found = dynamic_cast<T *>(widget); found && found->isVisible())
                return found;
        }
        return nullptr;
    }
    QWidget *dialogNamed(const QString &name) const
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == name && widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    void pump() { processEvents(); }

    // Declared first, so it is constructed before the other members and destroyed after them.
    TempDataDir dataDir;
    ScopedServices services;
    std::shared_ptr<FakeProviders> providers = std::make_shared<FakeProviders>();
    std::shared_ptr<PlainStore> plain = std::make_shared<PlainStore>();
    ManualClock manual;
    // With the clock overridden, time moves only when a test calls manual.advance, which makes the
    // progress delay exact.
    ScopedClockOverride clockOverride{manual};
    RecordingBars bars;
    ScopedMessageBarPresenter presenter{bars};
    FakeListDefaults worker;
    ReferencePickerSettings settings;
    QWidget window;
};

} // namespace kestrine::test
