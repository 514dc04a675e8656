/*
 * Builds the calculator page from its model and rebuilds it whenever the model changes. The page
 * shows an app bar, then a spinner while the model loads, then a split pane. The primary side of
 * the split scrolls a column of inputs, and the companion pane may hold the results. Model
 * changes, pane visibility flips and crossing the wide-layout threshold all go through
 * scheduleRebuild, which merges bursts into one queued rebuild. Each rebuild discards the column
 * and pane contents and makes them again. Only the scroll offset, the set of expanded targets and
 * any open Monte Carlo view carry over. Callbacks given to child widgets hold QPointer guards, so
 * they do nothing once the page or model is gone.
 */
#include "calculator/ui/mathhammer_screen.h"

#include "calculator/mathhammer_screen_model.h"
#include "calculator/ui/calculator_style.h"
#include "calculator/ui/mathhammer_attacker_bar.h"
#include "calculator/ui/mathhammer_export_dialog.h"
#include "calculator/ui/mathhammer_help_dialog.h"
#include "calculator/ui/mathhammer_modifiers_panel.h"
#include "calculator/ui/mathhammer_results_section.h"
#include "calculator/ui/mathhammer_target_actions.h"
#include "calculator/ui/mathhammer_weapon_table.h"
#include "calculator/ui/monte_carlo_view.h"

#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/logging_service.h"
#include "shell/navigation_service.h"
#include "uikit/app_colors.h"
#include "uikit/busy_spinner.h"
#include "uikit/layout_utils.h"
#include "uikit/split_pane.h"
#include "uikit/split_pane_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

using calculator_style::css;

namespace {

// Wraps content in a frameless scroll area that scrolls only vertically. The content stops filling
// its own background so the area's background shows through. In the style sheet, %1 is the handle
// colour and %2 the background.
QScrollArea *scrollAround(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %2; border: none; }"
                                         "#qt_scrollarea_viewport { background: %2; }"
                                         "QScrollBar:vertical { background: %2; width: 8px; margin: 0; }"
                                         "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 24px; }"
                                         "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                                         "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                              .arg(css(AppColors::secondaryTextWithOpacity30()), css(AppColors::rosterEditorBackground())));
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

// Awaits the model's start so it can be passed to startInBackground. The by-value arguments live
// in the coroutine frame, so they outlive the constructor that calls this.
QCoro::Task<> runStart(MathhammerScreenModel *model, QVariant arguments)
{
    auto task = model->start(std::move(arguments));
    co_await std::move(task);
}

// Used by the bar's back button. This path logs before navigating, unlike the model's
// leaveRequested path.
void goBack()
{
    LoggingService::debug([] { return QStringLiteral("MATHHAMMER BACK BUTTON PRESSED"); });
    NavigationService::back();
}

} // namespace

// Delegates with the app's environment; the second constructor accepts any other environment.
MathhammerScreen::MathhammerScreen(QVariant arguments, QWidget *parent)
    : MathhammerScreen(std::move(arguments), MathhammerScreenModel::appEnvironment(), parent)
{
}

// The members are initialised in declaration order, so the model exists before the target actions
// take a reference to it.
MathhammerScreen::MathhammerScreen(QVariant arguments, MathhammerScreenModel::Environment environment, QWidget *parent)
    : QWidget(parent), _model(new MathhammerScreenModel(std::move(environment), this)),
      _targetActions(new MathhammerTargetActions(*_model, this)), _layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("mathhammerScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::rosterEditorBackground());
    setPalette(palette);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    SplitPaneOptions options;
    options.defaultRatio = 0.4;
    _pane = new SplitPaneController(QStringLiteral("results"), QStringLiteral("mathhammer"), options, this);
    // Only a change in pane visibility forces a rebuild, because that decides whether the results
    // sit in the pane or in the column.
    connect(_pane, &SplitPaneController::changed, this, [this] {
        if (_pane->visible() != _lastPaneVisible)
            scheduleRebuild();
    });
    connect(_model, &MathhammerScreenModel::changed, this, &MathhammerScreen::scheduleRebuild);
    connect(_model, &MathhammerScreenModel::leaveRequested, this, [] { NavigationService::back(); });
    connect(_model, &MathhammerScreenModel::notice, this, [](const QString &title, const QString &text) {
        MessageBar bar;
        bar.title = title;
        bar.message = text;
        AppSnackbar::present(bar);
    });
    connect(_model, &MathhammerScreenModel::message, this, [](const QString &text) {
        MessageBar bar;
        bar.message = text;
        bar.style = MessageBar::Style::Error;
        AppSnackbar::present(bar);
    });
    // The first rebuild runs synchronously, before start is launched, so the bar and the loading
    // view exist right away.
    rebuild();
    startInBackground(runStart(_model, std::move(arguments)), QStringLiteral("MathhammerScreen"));
}

// Disposing the model lets coroutines still awaiting dialogs see isDisposed and stop after their
// await.
MathhammerScreen::~MathhammerScreen()
{
    _model->dispose();
}

// Rebuilds only when the width crosses the wide-layout threshold compared with the last rebuild,
// not on every resize.
void MathhammerScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isWideLayout(this) != _lastWide)
        scheduleRebuild();
}

// Several signals in one event-loop turn lead to one rebuild on a zero-delay timer. The flag is
// cleared before rebuilding, so a change made during the rebuild queues another.
void MathhammerScreen::scheduleRebuild()
{
    if (_rebuildPending)
        return;
    _rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        _rebuildPending = false;
        rebuild();
    });
}

// Builds the bar once and inserts it at index 0 so it stays above the body. Later calls only
// refresh the texts and visibility. While loading, the points count as 0, which hides the label,
// and the help and share buttons are hidden.
void MathhammerScreen::rebuildBar()
{
    if (!_bar) {
        _bar = new QWidget(this);
        _bar->setObjectName(QStringLiteral("mathhammerBar"));
        auto *bar = new QHBoxLayout(_bar);
        bar->setContentsMargins(8, 6, 8, 6);
        auto *back = new QToolButton(_bar);
        back->setObjectName(QStringLiteral("backButton"));
        back->setText(QStringLiteral("←"));
        back->setAutoRaise(true);
        back->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 20px; border: none; }").arg(css(AppColors::primaryText())));
        connect(back, &QToolButton::clicked, this, [] { goBack(); });
        bar->addWidget(back);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(0);
        _title = new QLabel(_bar);
        _title->setObjectName(QStringLiteral("mathhammerTitle"));
        _title->setTextFormat(Qt::PlainText);
        _title->setAlignment(Qt::AlignCenter);
        _title->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(css(AppColors::primaryText())));
        _points = new QLabel(_bar);
        _points->setObjectName(QStringLiteral("mathhammerPoints"));
        _points->setTextFormat(Qt::PlainText);
        _points->setAlignment(Qt::AlignCenter);
        _points->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(css(AppColors::secondaryText())));
        titles->addWidget(_title);
        titles->addWidget(_points);
        bar->addLayout(titles, 1);
        auto *toggle = new SplitPaneToggleButton(_pane, _bar);
        toggle->setObjectName(QStringLiteral("paneToggle"));
        bar->addWidget(toggle);
        const auto barButton = [this, bar](const QString &name, const QString &glyph, const QString &tooltip) {
            auto *button = new QToolButton(_bar);
            button->setObjectName(name);
            button->setText(glyph);
            button->setToolTip(tooltip);
            button->setAccessibleName(tooltip);
            button->setAutoRaise(true);
            button->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; border: none; }")
                                      .arg(css(AppColors::primaryText())));
            bar->addWidget(button);
            return button;
        };
        _help = barButton(QStringLiteral("helpButton"), QStringLiteral("?"), QStringLiteral("Help"));
        connect(_help, &QToolButton::clicked, this, &MathhammerScreen::showHelpDialog);
        _share = barButton(QStringLiteral("shareButton"), QStringLiteral("⇪"), QStringLiteral("Export summary"));
        connect(_share, &QToolButton::clicked, this, &MathhammerScreen::showExportSummaryDialog);
        _layout->insertWidget(0, _bar);
    }
    _title->setText(_model->title());
    const int points = _model->isLoading() ? 0 : _model->attackerPoints();
    _points->setText(points > 0 ? QString::number(points) + QStringLiteral(" pts") : QString());
    _points->setVisible(points > 0);
    _help->setVisible(!_model->isLoading());
    _share->setVisible(!_model->isLoading());
}

void MathhammerScreen::showHelpDialog()
{
    showMathhammerHelpDialog(this);
}

// Ignored while loading, so the export dialog never opens before the model has started.
void MathhammerScreen::showExportSummaryDialog()
{
    if (!_model->isLoading())
        MathhammerExportDialog::openFor(*_model, this);
}

// Empties the host's layout. Widgets are hidden at once and deleted later, so any event still
// being delivered to them finishes first.
void MathhammerScreen::clearHost(QWidget *host)
{
    while (QLayoutItem *item = host->layout()->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
}

// The scroll offset is read before the old column is cleared. The simulation view is moved onto
// the page so that clearing the old column or pane does not delete it; buildResultsArea reuses it.
void MathhammerScreen::rebuild()
{
    rebuildBar();
    const int scroll = _mainScroll ? _mainScroll->verticalScrollBar()->value() : 0;
    if (_simulationView) {
        _simulationView->hide();
        _simulationView->setParent(this);
    }
    // These recorded states are what resizeEvent and the pane handler compare against to decide on
    // the next rebuild.
    _lastWide = isWideLayout(this);
    _lastPaneVisible = _pane->visible();

    // While loading, only the spinner body is built, and only once. The early return leaves the
    // split unbuilt until loading ends.
    if (_model->isLoading()) {
        if (!_body) {
            _body = new QWidget(this);
            _body->setObjectName(QStringLiteral("mathhammerLoading"));
            auto *center = new QVBoxLayout(_body);
            center->addStretch(1);
            center->addWidget(new BusySpinner(36, _body), 0, Qt::AlignCenter);
            auto *text = new QLabel(QStringLiteral("Loading mathhammer..."), _body);
            text->setStyleSheet(QStringLiteral("color: %1;").arg(css(AppColors::primaryText())));
            center->addWidget(text, 0, Qt::AlignCenter);
            center->addStretch(1);
            _layout->addWidget(_body, 1);
        }
        return;
    }
    // The first rebuild after loading replaces the spinner body with the split.
    if (!_split)
        buildSplit();

    _model->checkSignature();
    // Results go to the pane only on a wide layout with the pane visible; otherwise they are
    // appended to the column.
    _resultsInPane = _lastWide && _pane->visible();
    clearHost(_primaryHost);
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("mathhammerColumn"));
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(16, 12, 16, 16);
    columnLayout->setSpacing(12);
    // Callbacks capture a QPointer, so a click after the model is deleted does nothing.
    QPointer<MathhammerScreenModel> model(_model);
    columnLayout->addWidget(new MathhammerWeaponTypeToggle(_model->isRanged(), [model](bool ranged) {
        if (model)
            model->setRanged(ranged);
    }, column));
    MathhammerAttackerBarInputs bar;
    bar.attackers = _model->attackers();
    QPointer<MathhammerScreen> screen(this);
    // The add-unit action is left empty unless the model allows another attacker.
    if (_model->canAddAttacker())
        bar.onAddUnit = [screen] {
            if (screen)
                screen->addAttacker();
        };
    bar.onRemoveUnit = [model](const MathhammerAttacker &unit) {
        if (model)
            model->removeAttacker(unit.id());
    };
    bar.onPin = [model] {
        if (model)
            model->pinLoadout();
    };
    bar.onUnpin = [model] {
        if (model)
            model->unpinLoadout();
    };
    bar.onToggleFrozen = [model] {
        if (model)
            model->togglePinFrozen();
    };
    if (const std::shared_ptr<MathhammerPin> pin = MathhammerScreenModel::pin()) {
        bar.pinnedLabel = pin->description();
        bar.frozen = pin->frozen();
    }
    columnLayout->addWidget(new MathhammerAttackerBar(std::move(bar), column));
    // Wide or narrow is judged from the primary host's width, not the whole page's.
    columnLayout->addWidget(new MathhammerWeaponTable(*_model, isWideLayout(_primaryHost), column));
    columnLayout->addWidget(new MathhammerModifiersPanel(*_model, column));
    if (!_resultsInPane)
        columnLayout->addWidget(buildResultsArea(column, isWideLayout(_primaryHost)));
    columnLayout->addStretch(1);
    _mainScroll = scrollAround(column, _primaryHost);
    _mainScroll->setObjectName(QStringLiteral("mathhammerScroll"));
    _primaryHost->layout()->addWidget(_mainScroll);
    // Called after _resultsInPane is set, so the pane either gains the results or is emptied.
    fillPane();
    // A pending offset, set by closeSimulation, wins over the offset just read. For example, if
    // the column was at 600 when a simulation opened, closing it returns the column to 600. It is
    // reset so it applies only once.
    restoreScroll(_pendingScroll.value_or(scroll));
    _pendingScroll.reset();
}

// Offsets of 0 or less are skipped because a new scroll area already starts at the top.
void MathhammerScreen::restoreScroll(int offset)
{
    QScrollBar *bar = _mainScroll->verticalScrollBar();
    if (offset <= 0)
        return;
    // The range grows as the new column is laid out; the offset is applied once it fits.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(bar, &QScrollBar::rangeChanged, bar, [bar, offset, connection](int, int maximum) {
        if (maximum < offset)
            return;
        bar->setValue(offset);
        QObject::disconnect(*connection);
    });
}

// Removes the loading body and puts the split in its place, with the primary host as its main
// side.
void MathhammerScreen::buildSplit()
{
    if (_body) {
        _layout->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
    }
    _primaryHost = new QWidget;
    _primaryHost->setObjectName(QStringLiteral("mathhammerPrimary"));
    auto *primaryLayout = new QVBoxLayout(_primaryHost);
    primaryLayout->setContentsMargins(0, 0, 0, 0);
    SplitPane::Settings settings;
    settings.minPaneWidth = 320;
    // The pane calls this factory when it makes its content. The factory fills the new host at
    // once, since the rebuild that set _resultsInPane may have run before the host existed.
    settings.tabs.append({QStringLiteral("results"), QStringLiteral("Results"), [this](QWidget *parent) -> QWidget * {
                              _paneHost = new QWidget(parent);
                              _paneHost->setObjectName(QStringLiteral("resultsPaneHost"));
                              auto *layout = new QVBoxLayout(_paneHost);
                              layout->setContentsMargins(0, 0, 0, 0);
                              fillPane();
                              return _paneHost;
                          },
                          false});
    _split = new SplitPane(_pane, _primaryHost, settings, this);
    _split->setObjectName(QStringLiteral("mathhammerBody"));
    _body = _split;
    _layout->addWidget(_body, 1);
}

// Does nothing until the pane has made its host; _paneHost is a QPointer, so a host the pane
// deleted reads as null. The host is always cleared first, so the pane empties when the results
// move to the column.
void MathhammerScreen::fillPane()
{
    if (!_paneHost)
        return;
    clearHost(_paneHost);
    if (!_resultsInPane || _model->isLoading())
        return;
    auto *area = new QWidget;
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(buildResultsArea(area, isWideLayout(_paneHost)));
    layout->addStretch(1);
    QScrollArea *scroll = scrollAround(area, _paneHost);
    scroll->setObjectName(QStringLiteral("resultsPaneScroll"));
    _paneHost->layout()->addWidget(scroll);
}

// While a simulation target and its inputs exist, the Monte Carlo view takes the place of the
// results section. An existing view gets the new inputs instead of being recreated, and it is
// reparented into the new parent.
QWidget *MathhammerScreen::buildResultsArea(QWidget *parent, bool wide)
{
    if (_model->monteCarloTarget() && _model->simulationInputs()) {
        QPointer<MathhammerScreen> self(this);
        if (_simulationView)
            _simulationView->setInputs(*_model->simulationInputs());
        else
            _simulationView = new MonteCarloView(*_model->simulationInputs(), [self] {
                if (self)
                    self->closeSimulation();
            });
        _simulationView->setParent(parent);
        _simulationView->show();
        return _simulationView;
    }
    // Once the simulation is closed, a leftover view is deleted later, and the QPointer then
    // clears.
    if (_simulationView)
        _simulationView->deleteLater();

    MathhammerResultsInputs inputs;
    inputs.targets = _model->targetDefinitions();
    QPointer<MathhammerScreenModel> model(_model);
    inputs.breakdownsFor = [model](const Json &target) {
        return model ? model->breakdownsFor(target) : std::vector<WeaponBreakdown>{};
    };
    inputs.pointsKilledPerPoint = [model](double kills, const Json &target) -> std::optional<double> {
        return model ? model->pointsKilledPerPoint(kills, target) : std::nullopt;
    };
    inputs.hasWeapons = !_model->weaponProfiles().empty();
    inputs.canAddTarget = _model->canAddTarget();
    inputs.hasHiddenTargets = _model->hasHiddenTargets();
    inputs.onReorder = [model](int from, int to) {
        if (model)
            model->reorderTargets(from, to);
    };
    inputs.onHideTarget = [model](const Json &target) {
        if (model)
            model->hideTarget(target);
    };
    inputs.onUnhideAll = [model] {
        if (model)
            model->unhideAllTargets();
    };
    // The target-editing actions are filled in by the target actions object, on top of the model
    // callbacks set above.
    _targetActions->wire(inputs);
    QPointer<MathhammerScreen> self(this);
    // Passes only the order id. openSimulation looks it up again among the current target
    // definitions, so a target removed in the meantime opens nothing.
    inputs.onSimulate = [self](const Json &target) {
        if (self)
            self->openSimulation(jsonString(target, "_orderId"));
    };
    const std::shared_ptr<MathhammerPin> pin = MathhammerScreenModel::pin();
    inputs.pin = pin;
    // Pinned comparisons are offered only when a pin exists and the firing is not itself pinned.
    if (pin && !_model->firingIsPinned())
        inputs.pinnedResultFor = [model](const Json &target) {
            return model ? model->pinnedResult(target) : std::nullopt;
        };
    // The firing-order control appears only for composite targets, and its names come from the
    // first composite.
    if (const std::vector<Json> composites = _model->compositeTargets(); !composites.empty()) {
        inputs.firingOrderNames = _model->firingOrderNames(composites.front());
        inputs.onFiringOrder = [self] {
            if (self)
                self->openFiringOrder();
        };
    }
    inputs.wide = wide;
    inputs.expanded = _expanded;
    // The section gets a copy of the expanded set. This callback updates the page's own set and
    // rebuilds, so expansion survives later rebuilds.
    inputs.onExpand = [self](const QString &orderId, bool expanded) {
        if (!self)
            return;
        if (expanded)
            self->_expanded.insert(orderId);
        else
            self->_expanded.remove(orderId);
        self->scheduleRebuild();
    };
    auto *section = new MathhammerResultsSection(std::move(inputs), parent);
    return section;
}

// If no target has the order id, nothing happens.
void MathhammerScreen::openSimulation(const QString &orderId)
{
    for (const Json &target : _model->targetDefinitions()) {
        if (jsonString(target, "_orderId") != orderId)
            continue;
        // The column offset is kept only when results sit in the column. Otherwise it is 0, which
        // restoreScroll skips.
        _scrollBeforeSimulation = _mainScroll && !_resultsInPane ? _mainScroll->verticalScrollBar()->value() : 0;
        _model->openMonteCarlo(target);
        return;
    }
}

void MathhammerScreen::closeSimulation()
{
    // Stored before closing, so the next rebuild restores this offset instead of the one it reads
    // itself.
    _pendingScroll = _scrollBeforeSimulation;
    _model->closeMonteCarlo();
}

} // namespace kestrine
