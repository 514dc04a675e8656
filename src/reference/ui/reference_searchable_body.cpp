/*
 * Builds the reference search bar over a page's content and switches a stacked widget between that
 * content, a list of recent results and a list of search hits. Typing is debounced into
 * startSearch, which runs runSearch in the background with a generation number; a finished search
 * is shown only if its number still equals _generation, so answers for earlier text are dropped.
 * refresh picks the shown page from the field's trimmed text and focus, while showResults and
 * showRecents rebuild the rows of their pages. When the first show finds a host scope above the
 * body, the bar is hidden and every search goes to the host instead. openResult records a tapped
 * hit among the recents and routes it by kind to a page or a dialog.
 */
#include "reference/ui/reference_searchable_body.h"

#include "reference/ui/reference_search_scope.h"
#include "reference/ui/reference_widgets.h"

#include "foundation/background_task.h"
#include "foundation/clock.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "reference/edition_reference_source.h"
#include "reference/reference_recent_results.h"
#include "reference/reference_search.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "uikit/adaptive_layout.h"
#include "uikit/app_colors.h"
#include "uikit/busy_spinner.h"
#include "uikit/rule_dialog.h"
#include "uikit/search_shortcut_target.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVariantMap>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// The sections in their fixed order, with the glyph of their rows.
const QList<std::pair<ReferenceItemType, QString>> &sectionOrder()
{
    // This order sets both the order of sections in the results and the glyph of each kind; units
    // and legends units share one glyph.
    static const QList<std::pair<ReferenceItemType, QString>> order{
        {ReferenceItemType::faction, QStringLiteral("⚇")},
        {ReferenceItemType::detachment, QStringLiteral("✠")},
        {ReferenceItemType::unit, QStringLiteral("♟")},
        {ReferenceItemType::stratagem, QStringLiteral("ϟ")},
        {ReferenceItemType::enhancement, QStringLiteral("✪")},
        {ReferenceItemType::weaponAbility, QStringLiteral("✹")},
        {ReferenceItemType::primaryMission, QStringLiteral("⚑")},
        {ReferenceItemType::secondaryMission, QStringLiteral("❐")},
        {ReferenceItemType::chapterApproved, QStringLiteral("▦")},
        {ReferenceItemType::coreRule, QStringLiteral("§")},
        {ReferenceItemType::legendsUnit, QStringLiteral("♟")},
    };
    return order;
}

// Linear scan of sectionOrder; a kind not listed there gets an empty glyph.
QString glyphOf(ReferenceItemType type)
{
    for (const auto &[kind, glyph] : sectionOrder()) {
        if (kind == type)
            return glyph;
    }
    return {};
}

// Empty when the result's data holds another alternative, such as a Unit or a section target.
QString textData(const ReferenceSearchResult &result)
{
    const QString *text = std::get_if<QString>(&result.data);
    return text ? *text : QString();
}

// The section id and name go in only when the data is a ReferenceSectionTarget; the highlight
// title is always set.
QVariantMap sectionArguments(const ReferenceSearchResult &result)
{
    QVariantMap map;
    if (const auto *target = std::get_if<ReferenceSectionTarget>(&result.data)) {
        map.insert(QStringLiteral("sectionId"), target->sectionId);
        map.insert(QStringLiteral("sectionName"), target->sectionName);
    }
    map.insert(QStringLiteral("highlightContainerTitle"), result.name);
    return map;
}

QWidget *sectionHeader(const QString &title, QWidget *trailing = nullptr)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 16, 0, 8);
    // The title takes stretch 1, so a trailing widget is pushed to the right edge.
    layout->addWidget(plainLabel(title, TextLook{14, AppColors::secondaryText(), QFont::DemiBold}, row), 1);
    if (trailing)
        layout->addWidget(trailing);
    return row;
}

QLabel *glyphLabel(const QString &glyph)
{
    QLabel *icon = plainLabel(glyph, TextLook{16, AppColors::primaryText()}, nullptr, false);
    // A fixed width keeps row names aligned whatever width the glyph has.
    icon->setFixedWidth(24);
    icon->setAlignment(Qt::AlignCenter);
    return icon;
}

// A scrolling column of readable width whose layout the caller fills.
QWidget *scrollingColumn(int maxWidth, QVBoxLayout *&column)
{
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("searchColumn"));
    inner->setStyleSheet(QStringLiteral("#searchColumn { background: transparent; }"));
    // column is an out-parameter: the caller gets the inner layout to fill, while the returned
    // widget is the ReadableWidth wrapper.
    column = new QVBoxLayout(inner);
    area->setWidget(inner);
    area->viewport()->setAutoFillBackground(false);
    auto *readable = new ReadableWidth(area, maxWidth);
    // A plain copy of the pointer is captured so the handler does not depend on the caller's
    // reference variable.
    QVBoxLayout *target = column;
    // The side insets become the layout's left and right margins, with a fixed bottom margin of
    // 16; the second argument gives 16 on each side to start with.
    readable->setInsetsHandler([target](const QMarginsF &insets) {
        target->setContentsMargins(int(insets.left()), 0, int(insets.right()), 16);
    }, QMarginsF(16, 0, 16, 0));
    return readable;
}

void clearLayout(QVBoxLayout *layout)
{
    // Takes from the front until the layout is empty; stretches and spacings have no widget, and
    // deleting a null pointer does nothing.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

QString referenceSectionTitle(ReferenceItemType type)
{
    // Subfactions, upgrades and rules come from the reference tab's terms, so those titles follow
    // the shown source; the rest are fixed.
    const ReferenceTerms terms = ReferenceSourceResolver::forReferenceTab().terms();
    switch (type) {
    case ReferenceItemType::faction:
        return QStringLiteral("Factions");
    case ReferenceItemType::detachment:
        return terms.subfactions();
    case ReferenceItemType::unit:
        return QStringLiteral("Units");
    case ReferenceItemType::stratagem:
        return QStringLiteral("Stratagems");
    case ReferenceItemType::enhancement:
        return terms.upgrades();
    case ReferenceItemType::weaponAbility:
        return QStringLiteral("Weapon Abilities");
    case ReferenceItemType::primaryMission:
        return QStringLiteral("Primary Missions");
    case ReferenceItemType::secondaryMission:
        return QStringLiteral("Secondary Missions");
    case ReferenceItemType::chapterApproved:
        return QStringLiteral("Chapter Approved");
    case ReferenceItemType::coreRule:
        return terms.rules();
    case ReferenceItemType::legendsUnit:
        return QStringLiteral("Legends Units");
    }
    // Reached only for a value outside the listed kinds.
    return {};
}

ReferenceSearchableBody::ReferenceSearchableBody(QWidget *child, QString initialQuery, QString priorityFaction,
                                                 std::shared_ptr<ReferenceSearchLink> link, int maxWidth,
                                                 QWidget *parent)
    : QWidget(parent)
    , _child(child)
    , _initialQuery(std::move(initialQuery))
    , _priorityFaction(std::move(priorityFaction))
    , _link(std::move(link))
    , _maxWidth(maxWidth)
{
    setObjectName(QStringLiteral("referenceSearchableBody"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(_bar);
    barLayout->setContentsMargins(16, 8, 16, 8);
    _field = new QLineEdit(_bar);
    _field->setObjectName(QStringLiteral("referenceSearchField"));
    _field->setPlaceholderText(ReferenceSourceResolver::forReferenceTab().terms().searchHint());
    _field->setClearButtonEnabled(false);
    _field->setStyleSheet(QStringLiteral("QLineEdit { %1 background: %2; border: 1px solid %3; border-radius: 10px;"
                                         " padding: 8px 12px; }")
                              .arg(lookStyle(TextLook{15}), AppColors::inputBackground().name(QColor::HexArgb),
                                   AppColors::cardBorder().name(QColor::HexArgb)));
    _clear = new QToolButton(_bar);
    _clear->setObjectName(QStringLiteral("clearSearch"));
    _clear->setText(QStringLiteral("✕"));
    _clear->setAutoRaise(true);
    _clear->setToolTip(tr("Clear"));
    _clear->setFocusPolicy(Qt::NoFocus);
    _clear->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(AppColors::secondaryText().name()));
    barLayout->addWidget(_field, 1);
    barLayout->addWidget(_clear);
    // Attaches the shared search shortcut to this field.
    new SearchShortcutTarget(_field);
    auto *barWidth = new ReadableWidth(_bar, maxWidth);
    layout->addWidget(barWidth);

    // Stack pages, in order: the page's own content, then results, then recents; shown() and
    // refresh() compare against these pointers.
    _stack = new QStackedWidget(this);
    child->setParent(_stack);
    _stack->addWidget(child);
    _resultsPage = scrollingColumn(maxWidth, _resultsLayout);
    _resultsPage->setObjectName(QStringLiteral("searchResults"));
    _stack->addWidget(_resultsPage);
    _recentsPage = scrollingColumn(maxWidth, _recentsLayout);
    _recentsPage->setObjectName(QStringLiteral("recentResults"));
    _stack->addWidget(_recentsPage);
    layout->addWidget(_stack, 1);

    // Views inside this body reach it through maybeOf; when hosted and the host still exists,
    // searches go to the host's bar, otherwise into this field.
    new ReferenceSearchScope(this, [this](const QString &query, const QString &faction) {
        if (_hosted && _host)
            _host->search(query, faction);
        else
            setSearch(query, faction);
    }, false);
    // A side pane can drive this bar through the link; the guarded pointer turns a call after
    // destruction into a no-op, and the destructor releases the link.
    if (_link) {
        QPointer<ReferenceSearchableBody> self(this);
        _link->attach(this, [self](const QString &query, const QString &faction) {
            if (self)
                self->setSearch(query, faction);
        });
    }
    connect(_field, &QLineEdit::textChanged, this, &ReferenceSearchableBody::onTextChanged);
    // Clearing the text fires textChanged, so onTextChanged drops any pending or running search
    // before refresh picks the page.
    connect(_clear, &QToolButton::clicked, this, [this] {
        _field->clear();
        _field->clearFocus();
        refresh();
    });
    // Focus changes on the field must re-run refresh, since recents show only while it is focused
    // and empty.
    _field->installEventFilter(this);
    // With an empty, unfocused field this shows the page's own content.
    refresh();
}

ReferenceSearchableBody::~ReferenceSearchableBody()
{
    // Stops a pending debounced search from firing after the body is gone.
    cancelTimer();
    if (_link)
        _link->release(this);
}

void ReferenceSearchableBody::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Setup runs on the first show only; later shows change nothing.
    if (_started)
        return;
    _started = true;
    // Looks from the parent, because the body's own non-host scope would be found first on the
    // body itself.
    ReferenceSearchScope *scope = ReferenceSearchScope::maybeOf(parentWidget());
    if (scope && scope->isHost()) {
        _hosted = true;
        _host = scope;
        // Hosted bodies hide their bar and always show the content; they skip preloading the
        // search cache.
        _bar->parentWidget()->hide();
        _stack->setCurrentWidget(_child);
    } else if (auto *search = Services::tryFind<ReferenceSearch>()) {
        // Warms the search cache in the background so the first typed search has less to load.
        startInBackground(search->loadSearchCache(), QStringLiteral("ReferenceSearch"));
    }
    if (_initialQuery.isEmpty())
        return;
    // An initial query runs in the host's bar when hosted, otherwise here at once without the
    // debounce.
    if (_hosted) {
        cancelTimer();
        _host->search(_initialQuery, _priorityFaction);
        return;
    }
    setSearch(_initialQuery, _priorityFaction);
}

bool ReferenceSearchableBody::eventFilter(QObject *watched, QEvent *event)
{
    // A window being hidden or destroyed moves the focus out while it comes down: nothing is shown then.
    if (watched == _field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        && !window()->isHidden())
        refresh();
    // Passes the event on, so focus handling of the field is unchanged.
    return QWidget::eventFilter(watched, event);
}

void ReferenceSearchableBody::setSearch(const QString &text, const QString &priorityFaction)
{
    _priorityFaction = priorityFaction;
    // Blocks textChanged so onTextChanged does not schedule a second, debounced search for the
    // same text.
    const QSignalBlocker blocker(_field);
    _field->setText(text);
    cancelTimer();
    const QString query = text.trimmed();
    // Fewer than two characters after trimming is no search: " a " trims to "a", size 1, so
    // results clear and refresh shows the content or the recents.
    if (query.size() < 2) {
        _results.clear();
        _searching = false;
        refresh();
        return;
    }
    // _searching is set before showResults so the results page is built with the spinner;
    // startSearch then tags the search with a new generation.
    _searching = true;
    showResults();
    refresh();
    startSearch(query);
}

ReferenceSearchableBody::Shown ReferenceSearchableBody::shown() const
{
    if (_stack->currentWidget() == _resultsPage)
        return Shown::results;
    if (_stack->currentWidget() == _recentsPage)
        return Shown::recents;
    return Shown::content;
}

QWidget *ReferenceSearchableBody::resultsView() const
{
    return _resultsPage;
}

QWidget *ReferenceSearchableBody::recentsView() const
{
    return _recentsPage;
}

// Cancels a pending timer, if any, and drops the handle so the next check sees none.
void ReferenceSearchableBody::cancelTimer()
{
    if (_timer)
        _timer->cancel();
    _timer.reset();
}

// Each keystroke cancels the previous timer, so only text left unchanged for kDebounceMs is
// searched: typing "o", "r", "k" quickly schedules for "or", cancels it on "ork", and runs one
// search for "ork".
void ReferenceSearchableBody::onTextChanged()
{
    cancelTimer();
    const QString query = _field->text().trimmed();
    if (query.size() >= 2) {
        // The spinner appears at once, before the delay runs out.
        _searching = true;
        showResults();
        refresh();
        // The timer lambda holds only a guarded pointer and a copy of the query, so it does
        // nothing if the body has been destroyed.
        QPointer<ReferenceSearchableBody> self(this);
        _timer = clock().schedule(std::chrono::milliseconds(kDebounceMs), this, [self, query] {
            if (self)
                self->startSearch(query);
        });
        return;
    }
    // Bumping the generation makes any search still running for longer text drop its answer.
    ++_generation;
    _results.clear();
    _searching = false;
    refresh();
}

void ReferenceSearchableBody::startSearch(const QString &query)
{
    // The pre-increment gives this search the newest generation, which makes every older one
    // stale.
    startInBackground(runSearch(query, ++_generation), QStringLiteral("ReferenceSearch"));
}

QCoro::Task<> ReferenceSearchableBody::runSearch(QString query, int generation)
{
    // Taken before any suspension, because the body may be destroyed while the search runs.
    QPointer<ReferenceSearchableBody> self(this);
    auto *search = Services::tryFind<ReferenceSearch>();
    QList<ReferenceSearchResult> found;
    try {
        if (search) {
            std::optional<QString> faction;
            // An empty faction means no ranking preference, passed as an empty optional.
            if (!_priorityFaction.isEmpty())
                faction = _priorityFaction;
            // Without the search service, found stays empty and the page shows "No results found".
            found = co_await search->search(query, faction);
        }
    } catch (const std::exception &error) {
        // A thrown error is logged and treated as no hits.
        LoggingService::error(QStringLiteral("Error performing search: ") + QString::fromUtf8(error.what()));
        found.clear();
    }
    // Drops the answer if the body is gone or a newer search or shorter text has changed the
    // generation; for example, search 3 for "or" finishing after search 4 for "ork" started finds
    // 3 ≠ 4 and is ignored.
    if (!self || generation != _generation)
        co_return;
    _results = found;
    _searching = false;
    showResults();
    refresh();
}

void ReferenceSearchableBody::refresh()
{
    // Hosted bodies never show their own results or recents.
    if (_hosted) {
        _stack->setCurrentWidget(_child);
        return;
    }
    const QString text = _field->text().trimmed();
    // The clear button shows for any text, or while the field is focused and empty so the recents
    // can be dismissed.
    _clear->setVisible(!_field->text().isEmpty() || (_field->hasFocus() && text.isEmpty()));
    // Two or more trimmed characters always show the results page, whether it holds the spinner,
    // the hits or the empty message.
    if (text.size() >= 2) {
        _stack->setCurrentWidget(_resultsPage);
        return;
    }
    // Text of only spaces trims to empty, so a focused field holding "  " also shows the recents.
    if (_field->hasFocus() && text.isEmpty()) {
        // Recents are read from the store of the reference tab's current source.
        const QList<RecentReferenceResult> recents =
            ReferenceRecentResults::read(ReferenceSourceResolver::forReferenceTab().cacheKey());
        if (!recents.isEmpty()) {
            // Read anew each time they come up; rows are never rebuilt under a running tap.
            if (_stack->currentWidget() != _recentsPage)
                showRecents();
            // With no recents the code falls through to the content.
            _stack->setCurrentWidget(_recentsPage);
            return;
        }
    }
    // Falling back to the content, the button shows only when the raw text is non-empty, so it
    // hides for a focused, empty field without recents.
    _clear->setVisible(!_field->text().isEmpty());
    _stack->setCurrentWidget(_child);
}

void ReferenceSearchableBody::showResults()
{
    // The page is rebuilt from scratch each time, deleting the old rows together with their tap
    // handlers.
    clearLayout(_resultsLayout);
    if (_searching) {
        _resultsLayout->addStretch(1);
        _resultsLayout->addWidget(new BusySpinner(36), 0, Qt::AlignCenter);
        _resultsLayout->addStretch(1);
        return;
    }
    if (_results.isEmpty()) {
        QLabel *none = plainLabel(QStringLiteral("No results found"), TextLook{15, AppColors::secondaryText()});
        none->setObjectName(QStringLiteral("noResults"));
        none->setAlignment(Qt::AlignCenter);
        _resultsLayout->addStretch(1);
        _resultsLayout->addWidget(none);
        _resultsLayout->addStretch(1);
        return;
    }
    // Hits are grouped by sectionOrder, keeping the search's own order inside each section; a kind
    // missing from sectionOrder never shows.
    for (const auto &[type, glyph] : sectionOrder()) {
        bool header = false;
        for (const ReferenceSearchResult &result : std::as_const(_results)) {
            if (result.type != type)
                continue;
            // A section header is added only before its first hit, so sections without hits do not
            // appear.
            if (!header) {
                _resultsLayout->addWidget(sectionHeader(referenceSectionTitle(type)));
                header = true;
            }
            // The handler keeps its own copy, since _results is replaced by the next search while
            // this row may still be tapped.
            const ReferenceSearchResult copy = result;
            QPointer<ReferenceSearchableBody> self(this);
            TapRow *row = chevronRow(result.name, [self, copy] {
                // Copied into locals so the values stay valid even if opening the result deletes
                // the row that owns this lambda.
                const ReferenceSearchResult opened = copy;
                const QPointer<ReferenceSearchableBody> body = self;
                if (!body)
                    return;
                // Dropping focus first lets the event filter refresh the page before navigation.
                body->_field->clearFocus();
                openResult(body, opened);
            }, nullptr, result.factionName.value_or(QString()), glyphLabel(glyph));
            row->setObjectName(QStringLiteral("searchHit"));
            _resultsLayout->addWidget(row);
            _resultsLayout->addSpacing(6);
        }
    }
    _resultsLayout->addStretch(1);
}

void ReferenceSearchableBody::showRecents()
{
    // The list is rebuilt only when refresh switches to it, from whatever the store holds at that
    // time.
    clearLayout(_recentsLayout);
    // The key is captured at build time, so Clear and the rows act on the source whose list is
    // shown.
    const QString key = ReferenceSourceResolver::forReferenceTab().cacheKey();
    auto *clear = new QToolButton;
    clear->setObjectName(QStringLiteral("clearRecents"));
    clear->setText(tr("Clear"));
    clear->setAutoRaise(true);
    // The button never takes focus, so tapping it does not blur the field and swap the page away
    // mid-tap; recent rows below do the same.
    clear->setFocusPolicy(Qt::NoFocus);
    clear->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(AppColors::accentColor().name()));
    QPointer<ReferenceSearchableBody> self(this);
    connect(clear, &QToolButton::clicked, this, [self, key] {
        // Clears the store in the background, then refreshes; with no recents left, refresh shows
        // the content.
        auto cleared = [](QPointer<ReferenceSearchableBody> body, QString cacheKey) -> QCoro::Task<> {
            co_await ReferenceRecentResults::clear(cacheKey);
            if (body)
                body->refresh();
        };
        startInBackground(cleared(self, key), QStringLiteral("ReferenceRecents"));
    });
    _recentsLayout->addWidget(sectionHeader(QStringLiteral("Recent"), clear));
    for (const RecentReferenceResult &recent : ReferenceRecentResults::read(key)) {
        const RecentReferenceResult entry = recent;
        // A tap looks the entry up again by kind, name and faction rather than reusing a stored
        // result.
        TapRow *row = chevronRow(recent.name, [self, entry] {
            if (self)
                startInBackground(self->openRecent(entry.type, entry.name, entry.faction),
                                  QStringLiteral("ReferenceRecents"));
        }, nullptr, recent.faction.value_or(QString()), glyphLabel(glyphOf(recent.type)));
        row->setObjectName(QStringLiteral("recentHit"));
        row->setFocusPolicy(Qt::NoFocus);
        _recentsLayout->addWidget(row);
        _recentsLayout->addSpacing(6);
    }
    _recentsLayout->addStretch(1);
}

QCoro::Task<> ReferenceSearchableBody::openRecent(ReferenceItemType type, QString name, std::optional<QString> faction)
{
    // Guards the body across the lookup, which may outlast it.
    QPointer<ReferenceSearchableBody> self(this);
    std::optional<ReferenceSearchResult> found;
    // Without the search service, found stays empty and the name is searched instead.
    if (auto *search = Services::tryFind<ReferenceSearch>())
        found = co_await search->lookup(type, name, faction);
    if (!self)
        co_return;
    // A match opens like a search hit and is recorded again among the recents.
    if (found) {
        _field->clearFocus();
        openResult(this, *found);
        co_return;
    }
    // No match puts the name into the field, which fires textChanged and runs a debounced search
    // for it.
    _field->setText(name);
}

void ReferenceSearchableBody::openResult(QWidget *context, const ReferenceSearchResult &result)
{
    // Recording runs in the background and is not awaited before navigating.
    startInBackground(ReferenceRecentResults::record(ReferenceSourceResolver::forReferenceTab().cacheKey(), result),
                      QStringLiteral("ReferenceRecents"));
    // Most kinds carry their target as text: a faction or detachment name, a mission id, or rule
    // text.
    const QString data = textData(result);
    switch (result.type) {
    case ReferenceItemType::faction:
        NavigationService::toNamed(routes::referenceFaction, QVariant(data));
        return;
    case ReferenceItemType::detachment:
        NavigationService::toNamed(routes::referenceDetachment, QVariant(data));
        return;
    case ReferenceItemType::unit:
    case ReferenceItemType::legendsUnit:
        // Opens a unit only when the data holds a Unit; otherwise the tap navigates nowhere.
        if (const Unit *unit = std::get_if<Unit>(&result.data))
            NavigationService::toNamed(routes::referenceUnit, QVariant::fromValue(*unit));
        return;
    case ReferenceItemType::stratagem:
        // Core Rules stratagems open the core rules page; any other text names the detachment
        // holding the stratagem.
        if (data == QLatin1String("Core Rules")) {
            NavigationService::toNamed(routes::referenceCoreRules,
                                       QVariant(QVariantMap{{QStringLiteral("highlightStratagemName"), result.name}}));
        } else {
            NavigationService::toNamed(routes::referenceDetachment,
                                       QVariant(QVariantMap{{QStringLiteral("detachmentName"), data},
                                                            {QStringLiteral("highlightStratagemName"), result.name}}));
        }
        return;
    case ReferenceItemType::enhancement:
        // Detachment enhancements open their detachment; otherwise a non-empty faction name opens
        // the faction page; with neither, nothing opens.
        if (!data.isEmpty()) {
            NavigationService::toNamed(routes::referenceDetachment,
                                       QVariant(QVariantMap{{QStringLiteral("detachmentName"), data},
                                                            {QStringLiteral("highlightEnhancementName"), result.name}}));
        } else if (result.factionName && !result.factionName->isEmpty()) {
            NavigationService::toNamed(routes::referenceFaction,
                                       QVariant(QVariantMap{{QStringLiteral("factionName"), *result.factionName},
                                                            {QStringLiteral("highlightUpgradeName"), result.name}}));
        }
        return;
    case ReferenceItemType::weaponAbility:
        // The only kind that opens a dialog instead of navigating, and the only use of context.
        UIUtils::showRuleDialog(context, data, result.name);
        return;
    case ReferenceItemType::primaryMission:
        NavigationService::toNamed(routes::referenceMissions,
                                   QVariant(QVariantMap{{QStringLiteral("highlightMissionId"), data}}));
        return;
    case ReferenceItemType::secondaryMission:
        NavigationService::toNamed(routes::referenceSecondaryMissions,
                                   QVariant(QVariantMap{{QStringLiteral("highlightMissionId"), data}}));
        return;
    case ReferenceItemType::chapterApproved:
        // Chapter Approved entries and core rules both open by section, with the hit's name as the
        // title to highlight.
        NavigationService::toNamed(routes::referenceChapterApproved, QVariant(sectionArguments(result)));
        return;
    case ReferenceItemType::coreRule:
        NavigationService::toNamed(routes::referenceCoreRules, QVariant(sectionArguments(result)));
        return;
    }
}

} // namespace kestrine
