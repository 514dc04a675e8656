/*
 * Shows both players' primary missions for a chosen pair of force dispositions. The data is loaded
 * in the background, and the view is rebuilt whole on every change. The constructor calls reload,
 * which loads PrimaryMissionData through loadPage and hands it to present. present stores the
 * data, picks the starting pair with initialSelection and calls rebuild. rebuild lays out two
 * disposition selectors and two mission blocks, then calls refreshLayouts. refreshLayouts starts
 * an asynchronous layout-image lookup keyed by the two disposition names. A selector change goes
 * through select, which rebuilds again. fillLayoutsRow shows thumbnails only when the current
 * lookup is done, and results from a replaced lookup are dropped.
 */
#include "reference/ui/reference_primary_missions_screen.h"

#include "reference/edition_reference_source.h"
#include "reference/layout_image_service.h"
#include "reference/ui/layout_image_widgets.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/mission_rich_text.h"
#include "reference/ui/reference_widgets.h"

#include "foundation/background_task.h"
#include "foundation/services.h"
#include "uikit/app_colors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

QString mapText(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    // Only a value stored as a QString counts; a number gives an empty string even though it could
    // be converted.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool hasDisposition(const PrimaryMissionData &data, const QString &id)
{
    return std::any_of(data.forceDispositions.begin(), data.forceDispositions.end(),
                       [&id](const ForceDisposition &disposition) { return disposition.id == id; });
}

// The source is taken by value, so it stays alive in the coroutine frame across the co_await.
QCoro::Task<PrimaryMissionData> loadMissions(EditionReferenceSource source)
{
    std::shared_ptr<ReferenceDataProvider> provider = source.provider();
    PrimaryMissionData data = co_await provider->getPrimaryMissionData();
    co_return data;
}

TextLook captionLook()
{
    return TextLook{11, AppColors::secondaryText(), QFont::DemiBold, false, 0.5};
}

CardFrame *missionCard(QWidget *parent)
{
    auto *card = new CardFrame(parent);
    card->setCardLook(AppColors::cardBackground(), AppColors::cardBorder(), 6);
    return card;
}

QWidget *withMargins(QWidget *child, int margin)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(margin, margin, margin, margin);
    child->setParent(box);
    layout->addWidget(child);
    return box;
}

void addGap(QVBoxLayout *layout, int gap)
{
    // Skips the gap before the first item, so a column never starts with empty space.
    if (layout->count() > 0)
        layout->addSpacing(gap);
}

void addActions(QVBoxLayout *panel, const QList<MissionAction> &actions)
{
    if (actions.isEmpty())
        return;
    addGap(panel, 10);
    panel->addWidget(plainLabel(QStringLiteral("ACTIONS"), captionLook(), nullptr, false));
    for (const MissionAction &action : actions) {
        panel->addSpacing(6);
        if (!action.name.isEmpty())
            panel->addWidget(MissionRichText::rich(action.name, 13, {}, QFont::Bold));
        // Each label is paired with a pointer to its field, so one loop writes the non-empty lines
        // in this fixed order without copying the texts.
        const std::pair<const char *, const QString *> lines[] = {
            {"Starts", &action.startsText},         {"Units", &action.unitsText},
            {"Use limit", &action.useLimitText},    {"Restrictions", &action.restrictionText},
            {"Effect", &action.effectText},         {"Completes", &action.completesText},
        };
        for (const auto &[label, text] : lines) {
            if (!text->isEmpty())
                panel->addWidget(MissionRichText::labeled(QString::fromLatin1(label), *text));
        }
    }
}

QWidget *scoringRow(const QString &badge, const QString &criteria)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("scoringRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(MissionRichText::vpBadge(badge), 0, Qt::AlignTop);
    layout->addWidget(MissionRichText::rich(criteria, 13), 1, Qt::AlignTop);
    return row;
}

QWidget *missionBody(const PrimaryMission &mission)
{
    auto *panel = new CardFrame;
    panel->setObjectName(QStringLiteral("missionBody"));
    panel->setCardLook(AppColors::secondaryBackground(), QColor(), 8);
    auto *outer = new QVBoxLayout(panel);
    outer->setContentsMargins(12, 12, 12, 12);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    outer->addLayout(column);
    if (mission.description && !mission.description->isEmpty())
        column->addWidget(MissionRichText::rich(*mission.description, 13));
    for (const MissionObjective &objective : mission.objectives) {
        addGap(column, 10);
        if (!objective.name.isEmpty())
            column->addWidget(MissionRichText::rich(objective.name, 13, {}, QFont::Bold));
        if (!objective.whenText.isEmpty()) {
            column->addSpacing(2);
            column->addWidget(MissionRichText::labeled(QStringLiteral("When"), objective.whenText));
        }
        for (qsizetype i = 0; i < objective.scorings.size(); ++i) {
            const MissionScoring &scoring = objective.scorings[i];
            // A flagged scoring gets an "or" separator above it unless it is the first. For
            // example, in [A, B, C] with B and C flagged, separators go above B and C; a flagged A
            // would get none.
            if (scoring.isMutuallyExclusive && i > 0)
                column->addWidget(MissionRichText::orSeparator());
            column->addSpacing(4);
            // For example, 5 victory points show as "5 VP".
            column->addWidget(scoringRow(QString::number(scoring.victoryPoints) + QStringLiteral(" VP"),
                                         scoring.scoringCriteria));
        }
    }
    addActions(column, mission.actions);
    // Runs only if nothing was added, for example with no description, no actions and objectives
    // whose fields are all empty. In that case addGap never fired either, because the count was
    // still zero.
    if (column->count() == 0)
        column->addWidget(plainLabel(QStringLiteral("See the mission pack for full details."),
                                     TextLook{13, AppColors::secondaryText()}));
    return panel;
}

} // namespace

ReferencePrimaryMissionsScreen::ReferencePrimaryMissionsScreen(Arguments arguments, bool embedded, QWidget *parent)
    : QWidget(parent)
    , _arguments(std::move(arguments))
{
    setObjectName(QStringLiteral("referencePrimaryMissionsPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _frame = new ReferencePageFrame(QStringLiteral("Primary Missions"), embedded, this, ReferencePageFrame::missionLook());
    layout->addWidget(_frame);
    // Rebuilds only with loaded, non-empty data; with empty data the frame keeps its "No primary
    // missions found" message.
    _frame->onWideChanged = [this] {
        if (_data && !_data->isEmpty())
            rebuild();
    };
    reload();
}

ReferencePrimaryMissionsScreen::Arguments ReferencePrimaryMissionsScreen::argumentsOf(const QVariant &arguments)
{
    Arguments result;
    // Non-map arguments leave all three ids empty. The map keys must hold strings to count, as
    // mapText requires.
    if (arguments.typeId() != QMetaType::QVariantMap)
        return result;
    const QVariantMap map = arguments.toMap();
    result.highlightMissionId = mapText(map, "highlightMissionId");
    result.yourDispositionId = mapText(map, "yourDispositionId");
    result.opponentDispositionId = mapText(map, "opponentDispositionId");
    return result;
}

ReferencePrimaryMissionsScreen *ReferencePrimaryMissionsScreen::fromArguments(const QVariant &arguments, bool embedded)
{
    return new ReferencePrimaryMissionsScreen(argumentsOf(arguments), embedded);
}

std::pair<QString, QString> ReferencePrimaryMissionsScreen::initialSelection(const PrimaryMissionData &data,
                                                                            const Arguments &arguments)
{
    // The requested pair is used only when both ids are set and both exist among the data's
    // dispositions; otherwise the highlight is tried.
    if (!arguments.yourDispositionId.isEmpty() && !arguments.opponentDispositionId.isEmpty()
        && hasDisposition(data, arguments.yourDispositionId) && hasDisposition(data, arguments.opponentDispositionId))
        return {arguments.yourDispositionId, arguments.opponentDispositionId};
    if (!arguments.highlightMissionId.isEmpty()) {
        // The first matchup for the highlighted mission gives the pair, with the friendly
        // disposition first.
        for (const MissionMatchup &matchup : data.matchups) {
            if (matchup.primaryMissionId == arguments.highlightMissionId)
                return {matchup.friendlyForceDispositionId, matchup.oppositionForceDispositionId};
        }
    }
    if (data.forceDispositions.isEmpty())
        return {};
    // Falls back to the first disposition against itself; with no dispositions at all, both ids
    // are empty.
    return {data.forceDispositions.first().id, data.forceDispositions.first().id};
}

void ReferencePrimaryMissionsScreen::reload()
{
    // When both disposition ids are given, the missions come from the eleventh edition's source;
    // otherwise they come from the source resolved for the reference tab.
    const bool fixedEdition = !_arguments.yourDispositionId.isEmpty() && !_arguments.opponentDispositionId.isEmpty();
    EditionReferenceSource source = fixedEdition ? EditionReferenceSource(Edition::eleventh())
                                                 : ReferenceSourceResolver::forReferenceTab();
    // Runs as a background task. present and the frame are handed to loadPage together with the
    // loading coroutine.
    startInBackground(loadPage(this, &ReferencePrimaryMissionsScreen::present, _frame, loadMissions(std::move(source)),
                               QStringLiteral("primary missions")),
                      QStringLiteral("ReferencePrimaryMissions"));
}

void ReferencePrimaryMissionsScreen::present(const PrimaryMissionData &data)
{
    // The selection is set before the empty check, so selectedYours and selectedOpponents hold
    // values even when only the message shows.
    _data = data;
    const auto [yours, opponents] = initialSelection(data, _arguments);
    _selectedYours = yours;
    _selectedOpponents = opponents;
    if (data.isEmpty()) {
        _frame->showMessage(QStringLiteral("No primary missions found"));
        return;
    }
    rebuild();
}

void ReferencePrimaryMissionsScreen::select(const QString &yours, const QString &opponents)
{
    _selectedYours = yours;
    _selectedOpponents = opponents;
    rebuild();
}

QString ReferencePrimaryMissionsScreen::labelFor(const QString &id) const
{
    // Without data, the label is empty, and refreshLayouts treats an empty label as having no
    // pair.
    if (!_data)
        return {};
    for (const ForceDisposition &disposition : _data->forceDispositions) {
        if (disposition.id == id)
            return disposition.name;
    }
    return {};
}

QWidget *ReferencePrimaryMissionsScreen::selector(const QString &label, const QString &selected, bool yours)
{
    CardFrame *card = missionCard(nullptr);
    card->setObjectName(yours ? QStringLiteral("yourSelector") : QStringLiteral("opponentSelector"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 4, 8, 4);
    QLabel *caption = plainLabel(label, TextLook{14, AppColors::primaryText(), QFont::Medium}, card, false);
    caption->setFixedWidth(96);
    row->addWidget(caption);
    auto *box = new QComboBox(card);
    box->setObjectName(yours ? QStringLiteral("yourDisposition") : QStringLiteral("opponentDisposition"));
    box->setFrame(false);
    box->setStyleSheet(QStringLiteral("QComboBox { color: %1; background: transparent; font-size: 14px; }")
                           .arg(AppColors::primaryText().name(QColor::HexArgb)));
    // Called only from rebuild, which returns early without data, so _data is set here.
    for (const ForceDisposition &disposition : _data->forceDispositions)
        box->addItem(disposition.name, disposition.id);
    // findData gives -1 for an id not in the list, which leaves the box with no current item.
    box->setCurrentIndex(box->findData(selected));
    row->addWidget(box, 1);
    QPointer<ReferencePrimaryMissionsScreen> self(this);
    // activated fires only when the user picks an item, so the setCurrentIndex above does not
    // trigger a selection.
    connect(box, &QComboBox::activated, this, [self, box, yours](int index) {
        if (!self)
            return;
        const QString id = box->itemData(index).toString();
        // Deferred to the event loop so the rebuild of the whole view runs after this signal
        // handler returns. self is checked again because the screen may have been destroyed in
        // between.
        QTimer::singleShot(0, self, [self, id, yours] {
            if (self)
                self->select(yours ? id : self->_selectedYours, yours ? self->_selectedOpponents : id);
        });
    });
    (yours ? _yours : _opponents) = box;
    return withMargins(card, 8);
}

QWidget *ReferencePrimaryMissionsScreen::missionBlock(const QString &title, const std::optional<PrimaryMission> &mission)
{
    CardFrame *card = missionCard(nullptr);
    card->setObjectName(QStringLiteral("missionBlock"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    column->addWidget(plainLabel(title.toUpper(), captionLook(), card, false));
    column->addSpacing(2);
    // Shows an em dash when the matchup has no mission.
    QLabel *name = plainLabel(mission ? mission->name : QStringLiteral("\u2014"),
                              TextLook{18, AppColors::primaryText(), QFont::Bold}, card);
    name->setObjectName(QStringLiteral("missionName"));
    column->addWidget(name);
    column->addSpacing(8);
    if (mission)
        column->addWidget(missionBody(*mission));
    else
        column->addWidget(plainLabel(QStringLiteral("No mission defined for this matchup."),
                                     TextLook{13, AppColors::secondaryText()}, card));
    return withMargins(card, 8);
}

void ReferencePrimaryMissionsScreen::rebuild()
{
    if (!_data)
        return;
    std::optional<PrimaryMission> yours;
    std::optional<PrimaryMission> opponents;
    // Missions are looked up only when both ids are set. missionFor is called in both directions,
    // so each side gets the mission for its own disposition against the other.
    if (!_selectedYours.isEmpty() && !_selectedOpponents.isEmpty()) {
        yours = _data->missionFor(_selectedYours, _selectedOpponents);
        opponents = _data->missionFor(_selectedOpponents, _selectedYours);
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget *yourSelector = selector(QStringLiteral("Your force"), _selectedYours, true);
    QWidget *opponentSelector = selector(QStringLiteral("Opponent"), _selectedOpponents, false);
    QWidget *yourBlock = missionBlock(QStringLiteral("Your Primary Mission"), yours);
    QWidget *opponentBlock = missionBlock(QStringLiteral("Opponent's Primary Mission"), opponents);
    // When wide, two equal columns each hold a selector above its block; when narrow, both
    // selectors come first, then both blocks.
    if (_frame->isWide()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        for (const auto &[selectorView, block] : {std::pair{yourSelector, yourBlock}, std::pair{opponentSelector, opponentBlock}}) {
            auto *side = new QVBoxLayout;
            side->setSpacing(0);
            side->addWidget(selectorView);
            side->addSpacing(4);
            side->addWidget(block);
            side->addStretch(1);
            row->addLayout(side, 1);
        }
        column->addLayout(row);
    } else {
        column->addWidget(yourSelector);
        column->addWidget(opponentSelector);
        column->addSpacing(4);
        column->addWidget(yourBlock);
        column->addWidget(opponentBlock);
    }
    // A new, empty host in the new content. The QPointer becomes null if that content is
    // destroyed, and fillLayoutsRow checks for this.
    _layoutsHost = new QWidget(content);
    _layoutsHost->setObjectName(QStringLiteral("layoutsHost"));
    auto *hostLayout = new QVBoxLayout(_layoutsHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_layoutsHost);
    column->addSpacing(16);
    _frame->showContent(content);
    refreshLayouts();
}

void ReferencePrimaryMissionsScreen::refreshLayouts()
{
    const QString yours = labelFor(_selectedYours);
    const QString opponents = labelFor(_selectedOpponents);
    // A missing label (no data, an empty id, or an id not in the list) clears the lookup, so the
    // row shows nothing.
    if (yours.isEmpty() || opponents.isEmpty()) {
        _lookup.reset();
        fillLayoutsRow();
        return;
    }
    // The key joins the two names with '|', for example "A|B". An unchanged pair keeps its lookup,
    // so a rebuild starts no new request and can show finished results straight away.
    const QString key = yours + u'|' + opponents;
    if (!_lookup || _lookup->key != key) {
        _lookup = std::make_shared<LayoutLookup>();
        _lookup->key = key;
        startInBackground(lookUpLayouts(_lookup, yours, opponents), QStringLiteral("ReferencePrimaryMissions"));
    }
    // Also called right after a lookup starts; until it is done, the row stays empty.
    fillLayoutsRow();
}

QCoro::Task<> ReferencePrimaryMissionsScreen::lookUpLayouts(std::shared_ptr<LayoutLookup> lookup, QString yours,
                                                           QString opponents)
{
    // Taken before any await, because the screen may be destroyed while the download runs.
    QPointer<ReferencePrimaryMissionsScreen> self(this);
    LayoutImageService *service = Services::tryFind<LayoutImageService>();
    // Without the service the lookup never finishes, so no layouts row appears.
    if (!service)
        co_return;
    co_await service->ensureDownloaded();
    QCoro::Task<QList<LayoutImage>> available = service->availableLayoutsForDispositions(yours, opponents);
    const QList<LayoutImage> layouts = co_await std::move(available);
    // The results are written even for a stale lookup; the shared_ptr keeps the lookup alive until
    // this coroutine ends.
    lookup->layouts = layouts;
    lookup->done = true;
    // The row is filled only if the screen still exists and this is still its current lookup, so
    // results for an older pair are dropped.
    if (self && self->_lookup == lookup)
        self->fillLayoutsRow();
}

void ReferencePrimaryMissionsScreen::fillLayoutsRow()
{
    if (!_layoutsHost)
        return;
    // Deleting through the QPointer removes the old row, and does nothing when it is null. This
    // happens before the checks, so stale thumbnails always disappear.
    delete _layoutsRow;
    if (!_lookup || !_lookup->done || _lookup->layouts.isEmpty())
        return;
    CardFrame *card = missionCard(nullptr);
    card->setObjectName(QStringLiteral("layoutsRow"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    column->addWidget(plainLabel(QStringLiteral("LAYOUTS"), captionLook(), card, false));
    column->addSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    for (const LayoutImage &layout : _lookup->layouts)
        row->addWidget(new LayoutThumbnail(layout, 92, LayoutThumbnail::kAspectRatio, false, {}, card), 1);
    column->addLayout(row);
    _layoutsRow = withMargins(card, 8);
    // The row goes into the host's own QVBoxLayout, which was set up in rebuild.
    _layoutsHost->layout()->addWidget(_layoutsRow);
}

} // namespace kestrine
