/*
 * Builds the home screen's Tournaments section and keeps it in step with the tournament submission
 * service. followTournaments subscribes to the submissions and to the integration's visibility
 * flag, fetching submissions whenever it turns visible and queuing a rebuild on either change.
 * buildTournamentSection shows an unlocked submission that matches a list on this device as an
 * ordinary list tile, and any other as a SubmissionTile whose tap runs openSubmission.
 * openSubmission opens the matching local list after a game-system check, or else loads the shared
 * copy and opens it as a profile view only when its game system is downloaded.
 */
#include "app/ui/home_screen.h"

#include "app/ui/home_screen_support.h"
#include "app/ui/list_tile.h"

#include "app/app_controller.h"
#include "data_updates/game_system_service.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "uikit/app_colors.h"
#include "uikit/arrow_nav_list.h"

#include "foundation/app_snackbar.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kestrine {

using namespace home;

namespace {

// A submission without a list on this device: it opens the shared copy read-only.
class SubmissionTile final : public QFrame
{
public:
    SubmissionTile(const TournamentSubmission &submission, std::function<void()> onTap)
        : _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("tournament_") + submission.id);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("SubmissionTile { background: %1; border: 1px solid %2; border-radius: 6px; }"
                                     "SubmissionTile:focus { border: 1px solid %3; }"
                                     "QLabel { background: transparent; border: none; }")
                          .arg(AppColors::listItemBackground().name(), AppColors::listItemBorder().name(),
                               AppColors::accentColor().name()));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->setSpacing(2);
        auto *titleRow = new QHBoxLayout;
        auto *name = new QLabel(submission.listName);
        name->setObjectName(QStringLiteral("submissionName"));
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        name->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppColors::primaryText().name()));
        // An ignored horizontal policy lets a long name shrink instead of widening the tile.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *points = new QLabel(QString::number(submission.points) + QStringLiteral(" pts"));
        points->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 2px 8px; }")
                                  .arg(AppColors::pointsBackground().name(), AppColors::darkText().name()));
        titleRow->addWidget(name, 1);
        titleRow->addWidget(points);
        layout->addLayout(titleRow);
        QStringList detail;
        // Empty pieces are skipped, and the detail line is left out when both are empty.
        for (const QString &piece : {submission.catalogue, submission.detachment}) {
            if (!piece.isEmpty())
                detail << piece;
        }
        const QString muted = QStringLiteral("QLabel { color: %1; }").arg(AppColors::secondaryText().name());
        if (!detail.isEmpty()) {
            auto *line = new QLabel(detail.join(QStringLiteral(" - ")));
            line->setObjectName(QStringLiteral("submissionDetail"));
            line->setStyleSheet(muted);
            line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            layout->addWidget(line);
        }
        // The padlock is drawn closed for a locked submission.
        layout->addWidget(iconLine(padlockPixmap(submission.isLocked, AppColors::secondaryText()), submission.tournamentName,
                                   QStringLiteral("submissionTournament"), AppColors::secondaryText()));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QFrame::mouseReleaseEvent(event);
        // A tap counts only when the left button is released inside the tile, so dragging off
        // cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return, Enter and Space activate the focused tile; other keys go to QFrame.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            _onTap();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> _onTap;
};

QCoro::Task<> fetchSubmissions(TournamentSubmissions *source)
{
    try {
        // A failed fetch is logged at debug level only and leaves the current submissions as they
        // are.
        co_await source->fetchMySubmissions();
    } catch (const std::exception &error) {
        const QString text = errorText(error);
        LoggingService::debug([text] { return QStringLiteral("Tournament submissions fetch not wired: ") + text; });
    }
}

bool tournamentsShown()
{
    auto *visibility = Services::tryFind<IntegrationVisibilityService>();
    // Needs the visibility service, its flag set, and a registered submissions service.
    return visibility && visibility->quillbrookVisible().value() && Services::tryFind<TournamentSubmissions>();
}

} // namespace

std::optional<ArmyListMetadata> HomeScreen::localListFor(const TournamentSubmission &submission) const
{
    std::optional<ArmyListMetadata> found;
    for (const ArmyListMetadata &row : _controller.armyListMetadata().value()) {
        // Matching uses sourceListId when present, otherwise the list name; the last matching row
        // wins, so of two same-named lists the later one in the metadata is used.
        if (submission.sourceListId ? row.id == *submission.sourceListId : row.name == submission.listName)
            found = row;
    }
    return found;
}

void HomeScreen::buildTournamentSection()
{
    if (!tournamentsShown())
        return;
    // tournamentsShown has already confirmed the service is registered.
    const QList<TournamentSubmission> submissions = Services::find<TournamentSubmissions>().submissions().value();
    if (submissions.isEmpty())
        return;
    auto *trophy = new QLabel;
    trophy->setObjectName(QStringLiteral("tournamentTrophy"));
    trophy->setPixmap(trophyPixmap(AppColors::accentColor()));
    QWidget *body = buildSection(new QFrame, tournamentsKey, tr("Tournaments"), trophy);
    Folder folder;
    folder.id = QStringLiteral("tournaments");
    folder.name = QStringLiteral("Tournaments");
    for (const TournamentSubmission &submission : submissions) {
        // A locked submission always gets a SubmissionTile, even when a local copy exists.
        const std::optional<ArmyListMetadata> local = submission.isLocked ? std::nullopt : localListFor(submission);
        if (local) {
            ListTile *tile = buildTile(body, *local, folder, false, submission.tournamentName);
            // Named like a SubmissionTile, with the "tournament_" prefix and the submission id.
            tile->setObjectName(QStringLiteral("tournament_") + submission.id);
            continue;
        }
        auto *item = new ArrowNavItem(body, false, 6);
        auto *itemLayout = new QVBoxLayout(item);
        itemLayout->setContentsMargins(0, 0, 0, 0);
        QPointer<HomeScreen> self(this);
        // The submission is copied into the callback, and the QPointer skips the tap if the screen
        // is gone.
        itemLayout->addWidget(new SubmissionTile(submission, [self, submission] {
            if (self)
                launch(self, self->openSubmission(submission));
        }));
        body->layout()->addWidget(item);
    }
}

QCoro::Task<> HomeScreen::openSubmission(TournamentSubmission submission)
{
    QPointer<HomeScreen> self(this);
    AppController &controller = _controller;
    try {
        // Matching is redone at tap time and does not look at isLocked, so a locked submission
        // with a local copy opens that copy.
        const std::optional<ArmyListMetadata> local = localListFor(submission);
        if (local) {
            const bool allowed = co_await checkGameSystemForList(*local);
            if (!allowed || !self)
                co_return;
            ArmyListPtr list = co_await controller.loadFullArmyList(local->id);
            if (!list || !self)
                co_return;
            NavigationService::toNamed(routes::viewRoster,
                                       QVariantMap{{QStringLiteral("armyList"), QVariant::fromValue(list)}});
            co_return;
        }
        ArmyListPtr shared = co_await controller.loadSharedList(submission.shareId);
        if (!self)
            co_return;
        if (!shared) {
            AppSnackbar::show(QStringLiteral("List"), QStringLiteral("Could not load list"));
            co_return;
        }
        QString key = shared->gameSystemName;
        // A system name without a branch is keyed as the main branch: "abc" becomes "abc_main".
        if (!key.contains(QLatin1Char('_')))
            key += QStringLiteral("_main");
        // Failures here and in the loads above reach the outer catch and are logged.
        const QStringList installed = co_await GameSystemService::getDownloadedGameSystems();
        if (!self)
            co_return;
        if (installed.contains(key)) {
            NavigationService::toNamed(routes::viewRoster,
                                       QVariantMap{{QStringLiteral("armyList"), QVariant::fromValue(shared)},
                                                   {QStringLiteral("isProfileView"), true},
                                                   {QStringLiteral("shareId"), submission.shareId}});
        } else {
            AppSnackbar::show(QStringLiteral("Game System"),
                              QStringLiteral("Download the %1 game system first (Build tab).").arg(key));
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Tournament submission tile tap error: ") + errorText(error));
    }
}

void HomeScreen::followTournaments()
{
    // Resetting first keeps repeated calls from subscribing twice.
    _tournamentWorker.reset();
    _submissionsWorker.reset();
    auto *source = Services::tryFind<TournamentSubmissions>();
    auto *visibility = Services::tryFind<IntegrationVisibilityService>();
    if (!source || !visibility) {
        LoggingService::debug([] {
            return QStringLiteral("Tournament submissions fetch not wired: no tournament service registered");
        });
        return;
    }
    QPointer<HomeScreen> self(this);
    _submissionsWorker = source->submissions().subscribe(this, [self](const auto &) {
        if (self)
            self->queueRebuild();
    });
    // The raw source pointer is captured, so the service must outlive this subscription.
    _tournamentWorker = visibility->quillbrookVisible().subscribe(this, [self, source](bool visible) {
        if (!self)
            return;
        if (visible)
            launch(self, fetchSubmissions(source));
        self->queueRebuild();
    });
    // Fetch now when the integration is already visible.
    if (visibility->quillbrookVisible().value())
        launch(this, fetchSubmissions(source));
}

} // namespace kestrine
