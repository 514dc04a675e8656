/*
 * Shows the secondary missions of the reference tab's current source as collapsible cards, grouped
 * into fixed and tactical missions. The constructor calls reload, which loads the data in the
 * background through loadPage and hands it to present; present stores it and calls rebuild, which
 * makes new content for the frame and runs again whenever the frame's wide state changes. A
 * mission id passed in highlights the first card with that id and scrolls to it once after the
 * first build.
 */
#include "reference/ui/reference_secondary_missions_screen.h"

#include "reference/edition_reference_source.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/mission_rich_text.h"
#include "reference/ui/reference_widgets.h"

#include "foundation/background_task.h"
#include "uikit/adaptive_layout.h"
#include "uikit/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// The source is a by-value parameter, so the coroutine keeps its own copy across the await.
QCoro::Task<SecondaryMissionData> loadMissions(EditionReferenceSource source)
{
    // Holding the provider as a shared pointer keeps it alive while the call is suspended.
    std::shared_ptr<ReferenceDataProvider> provider = source.provider();
    SecondaryMissionData data = co_await provider->getSecondaryMissionData();
    co_return data;
}

void addGap(QVBoxLayout *layout, int gap)
{
    // Spacing goes only between items: an empty layout gets none before its first widget.
    if (layout->count() > 0)
        layout->addSpacing(gap);
}

QWidget *scoringRow(const QString &badge, const QString &criteria)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("scoringRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The badge stays top-aligned on the left while the criteria text takes the remaining width.
    layout->addWidget(MissionRichText::vpBadge(badge), 0, Qt::AlignTop);
    layout->addWidget(MissionRichText::rich(criteria, 13), 1, Qt::AlignTop);
    return row;
}

void addActions(QVBoxLayout *body, const QList<MissionAction> &actions)
{
    // A mission without actions adds neither the heading nor the gap.
    if (actions.isEmpty())
        return;
    addGap(body, 10);
    body->addWidget(MissionRichText::modeLabel(QStringLiteral("ACTIONS")));
    for (const MissionAction &action : actions) {
        body->addSpacing(6);
        if (!action.name.isEmpty())
            body->addWidget(MissionRichText::rich(action.name, 13, {}, QFont::Bold));
        // Fixed label order for each action's lines; pointers into the action stay valid for this
        // loop, and empty lines are skipped.
        const std::pair<const char *, const QString *> lines[] = {
            {"Starts", &action.startsText},      {"Units", &action.unitsText},
            {"Use limit", &action.useLimitText}, {"Restrictions", &action.restrictionText},
            {"Effect", &action.effectText},      {"Completes", &action.completesText},
        };
        for (const auto &[label, text] : lines) {
            if (!text->isEmpty())
                body->addWidget(MissionRichText::labeled(QString::fromLatin1(label), *text));
        }
    }
}

QWidget *missionBody(const SecondaryMission &mission)
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("missionBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Order in the body: description, then each objective, then actions.
    if (mission.description && !mission.description->isEmpty())
        column->addWidget(MissionRichText::rich(*mission.description, 13));
    for (const SecondaryObjective &objective : mission.objectives) {
        addGap(column, 10);
        if (!objective.name.isEmpty())
            column->addWidget(MissionRichText::rich(objective.name, 13, {}, QFont::Bold));
        if (!objective.whenText.isEmpty()) {
            column->addSpacing(2);
            column->addWidget(MissionRichText::labeled(QStringLiteral("When"), objective.whenText));
        }
        // The mode heading is shown only when an objective scores in more than one way, such as
        // both fixed and tactical.
        const auto groups = objective.scoringByType();
        for (const auto &[type, scorings] : groups) {
            column->addSpacing(4);
            if (groups.size() > 1)
                column->addWidget(MissionRichText::modeLabel(ReferenceSecondaryMissionsScreen::modeHeading(type)));
            for (qsizetype i = 0; i < scorings.size(); ++i) {
                // An "or" separator goes before every mutually exclusive scoring except the first
                // of its group.
                if (scorings[i].isMutuallyExclusive && i > 0)
                    column->addWidget(MissionRichText::orSeparator());
                column->addSpacing(4);
                column->addWidget(scoringRow(ReferenceSecondaryMissionsScreen::badgeText(scorings[i]),
                                             scorings[i].scoringCriteria));
            }
        }
    }
    addActions(column, mission.actions);
    // A mission with no description, objectives or actions gets a pointer to the mission pack
    // instead of an empty body.
    if (column->count() == 0)
        column->addWidget(plainLabel(QStringLiteral("See the mission pack for full details."),
                                     TextLook{13, AppColors::secondaryText()}));
    return body;
}

QWidget *groupHeader(const QString &title)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("missionGroupHeader"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 12, 16, 6);
    // The group title is drawn in capitals with widened letter spacing.
    layout->addWidget(plainLabel(title.toUpper(), TextLook{12, AppColors::secondaryText(), QFont::Bold, false, 0.6},
                                 box, false));
    return box;
}

} // namespace

ReferenceSecondaryMissionsScreen::ReferenceSecondaryMissionsScreen(QString highlightMissionId, bool embedded,
                                                                   QWidget *parent)
    : QWidget(parent)
    , _highlightMissionId(std::move(highlightMissionId))
{
    setObjectName(QStringLiteral("referenceSecondaryMissionsPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _frame = new ReferencePageFrame(QStringLiteral("Secondary Missions"), embedded, this, ReferencePageFrame::missionLook());
    layout->addWidget(_frame);
    // Width changes rebuild only once non-empty data exists; until then the frame keeps its
    // loading or empty message.
    _frame->onWideChanged = [this] {
        if (_data && !_data->isEmpty())
            rebuild();
    };
    reload();
}

ReferenceSecondaryMissionsScreen *ReferenceSecondaryMissionsScreen::fromArguments(const QVariant &arguments,
                                                                                  bool embedded)
{
    QString highlight;
    // Only a map holding a string highlightMissionId gives a highlight; any other argument opens
    // the page with none.
    if (arguments.typeId() == QMetaType::QVariantMap) {
        const QVariant value = arguments.toMap().value(QStringLiteral("highlightMissionId"));
        if (value.typeId() == QMetaType::QString)
            highlight = value.toString();
    }
    return new ReferenceSecondaryMissionsScreen(highlight, embedded);
}

// Exact, case-sensitive matches only; any other scoring type gets the generic "Scoring" heading.
QString ReferenceSecondaryMissionsScreen::modeHeading(const QString &scoringType)
{
    if (scoringType == u"fixed")
        return QStringLiteral("As a Fixed Mission");
    if (scoringType == u"tactical")
        return QStringLiteral("As a Tactical Mission");
    return QStringLiteral("Scoring");
}

// For example, 3 points with a cap of 6 gives "3 VP (max 6)", and without a cap just "3 VP".
QString ReferenceSecondaryMissionsScreen::badgeText(const SecondaryScoring &scoring)
{
    QString text = QString::number(scoring.victoryPoints) + QStringLiteral(" VP");
    if (scoring.victoryPointsCap)
        text += QStringLiteral(" (max %1)").arg(*scoring.victoryPointsCap);
    return text;
}

void ReferenceSecondaryMissionsScreen::reload()
{
    // loadPage runs the loading into the frame and passes the loaded data to present.
    startInBackground(loadPage(this, &ReferenceSecondaryMissionsScreen::present, _frame,
                               loadMissions(ReferenceSourceResolver::forReferenceTab()),
                               QStringLiteral("secondary missions")),
                      QStringLiteral("ReferenceSecondaryMissions"));
}

void ReferenceSecondaryMissionsScreen::present(const SecondaryMissionData &data)
{
    _data = data;
    // Empty data shows a message and builds no cards.
    if (data.isEmpty()) {
        _frame->showMessage(QStringLiteral("No secondary missions found"));
        return;
    }
    // Set only here, so rebuilds from width changes do not scroll to the highlight again.
    _scrollPending = !_highlightMissionId.isEmpty();
    rebuild();
}

QWidget *ReferenceSecondaryMissionsScreen::missionTile(const SecondaryMission &mission)
{
    // A card is highlighted only when an id was given and it matches the mission's id.
    const bool highlighted = !_highlightMissionId.isEmpty() && mission.id == _highlightMissionId;
    auto *tile = new CollapsibleCard({{mission.name, std::nullopt}}, highlighted, nullptr, nullptr, 16,
                                     AppColors::primaryText());
    tile->setObjectName(QStringLiteral("secondaryMissionTile"));
    tile->setProperty("missionId", mission.id);
    styleCard(tile, AppColors::cardBackground(), highlighted ? AppColors::primaryText() : AppColors::cardBorder(), 6);
    tile->addBody(missionBody(mission));
    // Only the first matching card becomes the scroll target.
    if (highlighted && !_highlighted)
        _highlighted = tile;
    // The card is wrapped in a box to give it outer margins inside the grid or column.
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 6, 8, 6);
    tile->setParent(box);
    layout->addWidget(tile);
    return box;
}

void ReferenceSecondaryMissionsScreen::rebuild()
{
    // A width change before any data loaded does nothing.
    if (!_data)
        return;
    // Cleared because the old cards go away when the frame is given the new content.
    _highlighted = nullptr;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Fixed missions come before tactical ones; an empty group adds neither header nor cards.
    const std::pair<QString, QList<SecondaryMission>> groups[] = {
        {QStringLiteral("Fixed Missions"), _data->fixedMissions()},
        {QStringLiteral("Tactical Missions"), _data->poolMissions()},
    };
    for (const auto &[title, missions] : groups) {
        if (missions.isEmpty())
            continue;
        column->addWidget(groupHeader(title));
        QList<QWidget *> tiles;
        for (const SecondaryMission &mission : missions)
            tiles.append(missionTile(mission));
        // Wide frames lay the cards out in a grid, narrow ones stack them in a single column.
        if (_frame->isWide()) {
            column->addWidget(new ResponsiveGrid(tiles, 340, 3, 0));
        } else {
            for (QWidget *tile : tiles)
                column->addWidget(tile);
        }
    }
    column->addSpacing(16);
    _frame->showContent(content);
    // If no card matched, the scroll stays pending and a later rebuild tries again.
    if (_scrollPending && _highlighted) {
        _scrollPending = false;
        QPointer<CollapsibleCard> target = _highlighted;
        // Deferred to the event loop so scrolling happens after the new content is in place; the
        // guarded pointer skips it if the card was deleted by then.
        QTimer::singleShot(0, this, [target] {
            if (target)
                scrollIntoView(target);
        });
    }
}

} // namespace kestrine
