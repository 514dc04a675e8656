/*
 * Renders the list-sync progress dialog, every sync result message, the sync icon states and the
 * session-expiry notice. It checks their texts and styles and saves a screenshot of each. A Window
 * pairs a themed widget with a message bar overlay, and the fixture's devices run list syncs whose
 * outcome the overlay shows. The first test repeats everything at a narrow and a wide size. The
 * second builds a strip of icons from per-state status sources, then checks that an expired
 * session both shows its notice and stops list sync from sending requests.
 */
#include "cloud/ui/sync_progress_dialog.h"

#include "app/auth_session_state.h"
#include "foundation/ui/message_bar_overlay.h"
#include "list_sync_fixture.h"
#include "support/screenshot.h"
#include "uikit/app_colors.h"
#include "uikit/app_theme.h"
#include "uikit/sync_status_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrine::test {
namespace {

using namespace std::chrono_literals;

// A window of the given size with the message bar along its bottom.
struct Window
{
    // The overlay is constructed on the widget, so widget must stay declared before overlay to be
    // built first.
    explicit Window(QSize size)
        : overlay(&widget)
    {
        widget.resize(size);
        widget.setObjectName(QStringLiteral("syncWindow"));
        widget.setStyleSheet(QStringLiteral("QWidget#syncWindow { background: %1; }").arg(AppColors::primaryBackground().name()));
        widget.show();
    }
    QWidget widget;
    MessageBarOverlay overlay;
};

class ListSyncScreens : public ListSyncFixture
{
protected:
    ListSyncScreens() { applyAppTheme(); }
};

TEST_F(ListSyncScreens, ProgressDialogAndEveryResultMessage)
{
    for (const QSize size : {QSize(390, 760), QSize(1280, 800)}) {
        // Widths below 600 count as narrow, so 390 gives _narrow and 1280 gives _wide.
        const QString suffix = size.width() < 600 ? QStringLiteral("_narrow") : QStringLiteral("_wide");
        Window window(size);
        auto progress = std::make_shared<WindowSyncProgress>(&window.widget);
        Services::replace<SyncProgressPresenter>(progress);
        Rx<QString> status{QStringLiteral("Syncing 3 lists...")};
        Rx<bool> done{false};
        progress->open(status, done);
        ASSERT_TRUE(progress->dialog());
        processEvents();
        EXPECT_EQ(progress->dialog()->statusText(), QStringLiteral("Syncing 3 lists..."));
        progress->dialog()->reject();
        EXPECT_TRUE(progress->dialog()->isVisible()) << "back leaves it only once the run is done";
        saveScreenshot(*progress->dialog(), QStringLiteral("sync_progress") + suffix);
        progress->close();

        struct Case
        {
            const char *name;
            std::function<void(ListSyncScreens &)> arrange;
            QString title;
        };
        const std::vector<Case> cases{
            {"complete", [](ListSyncScreens &) {}, QStringLiteral("Sync Complete")},
            {"failed", [](ListSyncScreens &test) { test.online = false; }, QStringLiteral("Sync Failed")},
            {"authentication", [](ListSyncScreens &test) { test.account->token.reset(); }, QStringLiteral("Authentication Error")},
            {"error",
             [](ListSyncScreens &test) {
                 test.server.fault = [](const RecordedRequest &) -> std::optional<FakeResponse> { return FakeResponse::error(500); };
             },
             QStringLiteral("Sync Error")},
        };
        for (const Case &entry : cases) {
            SCOPED_TRACE(entry.name);
            // Each case starts online, signed in, with no fault and a reset process state, so no
            // earlier case's arrangement carries over.
            online = true;
            account->token = QStringLiteral("id-token");
            server.fault = nullptr;
            CloudListSync::resetProcessState();
            entry.arrange(*this);
            auto device = makeDevice();
            drive(device->sync->syncListsWithFeedback());
            EXPECT_EQ(window.overlay.titleText(), entry.title);
            // Only the complete case counts as success. It expects the modal bar style with a
            // visible icon; every failure expects the error style with the icon hidden.
            const bool success = entry.title == QStringLiteral("Sync Complete");
            EXPECT_EQ(window.overlay.property("barStyle").toString(), success ? QStringLiteral("modal") : QStringLiteral("error"));
            EXPECT_EQ(window.overlay.findChild<QLabel *>(QStringLiteral("messageBarIcon"))->isVisible(), success);
            // The progress dialog is gone once the sync finishes, whatever the result.
            EXPECT_FALSE(progress->dialog());
            saveScreenshot(window.widget, QStringLiteral("sync_result_") + QString::fromLatin1(entry.name) + suffix);
        }
    }
}

// The sync icon's source as the running application answers it.
struct IconSource final : SyncStatusSource
{
    std::optional<Rx<bool>> sessionExpired() const override { return expired; }
    Rx<bool> syncServiceReady() const override { return ready; }
    Rx<bool> listSyncing() const override { return syncing; }

    // The defaults describe a ready service with no sync running and no expired session; tests
    // change them through setValue.
    Rx<bool> expired{false};
    Rx<bool> ready{true};
    Rx<bool> syncing{false};
};

TEST_F(ListSyncScreens, SessionExpiryNoticeAndTheSyncIconStates)
{
    Window window(QSize(390, 760));
    auto source = std::make_shared<IconSource>();
    Services::add<SyncStatusSource>(source);
    QWidget strip;
    strip.setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::cardBackground().name()));
    auto *row = new QHBoxLayout(&strip);
    struct State
    {
        const char *label;
        bool syncing;
        bool justSynced;
        bool expired;
        SyncIconState::Kind kind;
    };
    const std::vector<State> states{
        {"idle", false, false, false, SyncIconState::Kind::sync},
        {"syncing", true, false, false, SyncIconState::Kind::sync},
        {"just synced", false, true, false, SyncIconState::Kind::sync},
        {"session expired", false, false, true, SyncIconState::Kind::sessionExpired},
    };
    // Owns every per-state source, so each one stays alive after Services::replace swaps in the
    // next, until the strip has been captured.
    std::vector<std::shared_ptr<IconSource>> sourcesAlive;
    for (const State &state : states) {
        auto *cell = new QVBoxLayout;
        auto own = std::make_shared<IconSource>();
        own->syncing.setValue(state.syncing);
        own->expired.setValue(state.expired);
        Services::replace<SyncStatusSource>(own);
        auto *icon = new SyncStatusIcon(Rx<bool>(state.justSynced), std::nullopt, &strip);
        // Only an expired session changes the kind; idle, syncing and just synced all expect the
        // plain sync kind.
        EXPECT_EQ(icon->state().kind, state.kind) << state.label;
        auto *caption = new QLabel(QString::fromLatin1(state.label), &strip);
        caption->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::primaryText().name()));
        cell->addWidget(icon, 0, Qt::AlignHCenter);
        cell->addWidget(caption, 0, Qt::AlignHCenter);
        row->addLayout(cell);
        sourcesAlive.push_back(own);
    }
    strip.resize(480, 90);
    strip.show();
    processEvents();
    saveScreenshot(strip, QStringLiteral("sync_icon_states"));

    // A confirmed expiry shows its one notice; list sync then pauses and keeps every pending change.
    auto session = std::make_shared<AuthSessionState>();
    Services::add<AuthSessionState>(session);
    // Marking the session expired shows the notice in the window's overlay at once, with no event
    // pass in between.
    session->markExpired(QStringLiteral("TOKEN_EXPIRED"));
    EXPECT_EQ(window.overlay.titleText(), QStringLiteral("Session Expired"));
    EXPECT_EQ(window.overlay.messageText(),
              QStringLiteral("Please sign in again in Settings to resume syncing. Your lists are safe on this device."));
    saveScreenshot(window.widget, QStringLiteral("session_expired_notice"));
    auto device = makeDevice();
    device->writeList(QStringLiteral("l1"), rosterXml(QStringLiteral("Alpha")));
    drive(device->sync->markListModified(QStringLiteral("l1"), std::nullopt, false));
    // Records the request count before syncAll. An unchanged count afterwards shows that the
    // paused sync sent nothing, while l1 stays pending.
    const qsizetype requests = http.requests().size();
    drive(device->sync->syncAll());
    EXPECT_EQ(http.requests().size(), requests);
    EXPECT_TRUE(device->sync->pendingSyncs().value().contains(QStringLiteral("l1")));
}

} // namespace
} // namespace kestrine::test
