#include "editor/ui/edit_roster_screen.h"

#include "editor/open_list_screens.h"

#include "editor/ui/add_unit_sheet.h"
#include "editor/ui/list_notes_rows.h"
#include "editor/ui/unit_row.h"

#include "app/app_controller.h"
#include "foundation/homebrew_names.h"
#include "rules/cost_service.h"
#include "rules/dead_pick_repair.h"
#include "foundation/app_snackbar.h"
#include "shell/ui/route_pages.h"
#include "rules/force_building.h"
#include "rules/ui/constraint_violations_dialog.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "uikit/app_colors.h"
#include "uikit/split_pane.h"
#include "uikit/split_pane_controller.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

constexpr int kReadableWidth = 760;
constexpr std::chrono::seconds kLoadTimeout{15};

QString css(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

void detach(QCoro::Task<> task)
{
    QCoro::connect(std::move(task), qApp, [] {});
}

QCoro::Task<> saveList(AppController &controller, ArmyListPtr list)
{
    co_await controller.saveArmyList(std::move(list));
}

} // namespace

EditRosterScreen::EditRosterScreen(AppController &controller, const QVariant &arguments, QWidget *parent)
    : QWidget(parent)
    , _controller(controller)
    , _list(validateAndGetArmyList(controller, arguments))
    , _categories(controller)
{
    OpenListScreens::opened();
    setObjectName(QStringLiteral("editRosterScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::rosterEditorBackground());
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("editRosterBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 6, 8, 6);
    auto *back = new QToolButton(bar);
    back->setText(QStringLiteral("←"));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Back"));
    back->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 20px; }").arg(css(AppColors::primaryText())));
    connect(back, &QToolButton::clicked, this, [this] {
        if (const ArmyListPtr list = _controller.armyList().value())
            detach(saveList(_controller, list));
        NavigationService::back();
    });
    barLayout->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    _title = new QLabel(bar);
    _title->setAlignment(Qt::AlignCenter);
    _title->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(css(AppColors::primaryText())));
    _points = new QLabel(bar);
    _points->setAlignment(Qt::AlignCenter);
    _points->setObjectName(QStringLiteral("rosterPoints"));
    _points->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(css(AppColors::primaryText())));
    titles->addWidget(_title);
    titles->addWidget(_points);
    barLayout->addLayout(titles, 1);
    auto *view = new QToolButton(bar);
    view->setText(QStringLiteral("View"));
    view->setToolTip(QStringLiteral("View roster"));
    view->setAutoRaise(true);
    view->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(css(AppColors::primaryText())));
    connect(view, &QToolButton::clicked, this, [this] {
        NavigationService::toNamed(routes::viewRoster, QVariant::fromValue(_controller.armyList().value()));
    });
    barLayout->addWidget(view);
    _constraints = new QToolButton(bar);
    _constraints->setAutoRaise(true);
    _constraints->setObjectName(QStringLiteral("constraintButton"));
    connect(_constraints, &QToolButton::clicked, this, &EditRosterScreen::showConstraintViolations);
    barLayout->addWidget(_constraints);
    layout->addWidget(bar);

    _scroll = new QScrollArea;
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->viewport()->setAutoFillBackground(false);
    SplitPaneOptions paneOptions;
    paneOptions.claims.insert(routes::editSelection,
                              PaneClaim{QStringLiteral("unit"),
                                        [this](const QVariant &arguments) { return unitPaneEntry(arguments); }, true});
    _split = new SplitPaneController(QStringLiteral("unit"), QStringLiteral("edit_roster"), paneOptions, this);
    barLayout->insertWidget(barLayout->count() - 2, new SplitPaneToggleButton(_split, bar));
    SplitPane::Settings settings;
    settings.tabs = {{QStringLiteral("unit"), QStringLiteral("Unit"), panePrompt(QStringLiteral("Tap a unit to edit it here.")), true},
                     {QStringLiteral("add"), QStringLiteral("Add units"),
                      [this](QWidget *parent) { return dockedAddUnits(parent); }, false}};
    settings.minPaneWidth = 320;
    _pane = new SplitPane(_split, _scroll, settings, this);
    layout->addWidget(_pane, 1);
    connect(_split, &SplitPaneController::changed, this, &EditRosterScreen::placeAddButton);

    _add = new QToolButton(this);
    _add->setObjectName(QStringLiteral("addUnitButton"));
    _add->setText(QStringLiteral("+"));
    _add->setToolTip(QStringLiteral("Add unit"));
    _add->setFixedSize(56, 56);
    _add->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border-radius: 28px; font-size: 28px; }")
                            .arg(css(AppColors::accentColor()), css(AppColors::darkText())));
    connect(_add, &QToolButton::clicked, this, &EditRosterScreen::openAddUnitBrowser);

    _listWorker = _controller.armyListValue().subscribe(this, [this](const ArmyListPtr &) {
        if (_rebuildQueued)
            return;
        _rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            _rebuildQueued = false;
            rebuildBody();
        });
    });
    _violationsWorker = _controller.constraintViolations.subscribe(this, [this](const auto &) { refreshHeader(); });
    _pointsWorker = _controller.currentPoints.subscribe(this, [this](const auto &) { refreshHeader(); });

    if (_list->id.isEmpty()) {
        qWarning().noquote() << "EditRosterScreen: Invalid army list - missing ID";
        QTimer::singleShot(0, this, [] { NavigationService::back(); });
        _isLoading = false;
        return;
    }
    _controller.armyList().setValue(_list);
    qInfo().noquote() << QStringLiteral("Initializing EditRosterScreen for: ") + _list->name;
    rebuildBody();
}

EditRosterScreen::~EditRosterScreen()
{
    OpenListScreens::closed();
}

int EditRosterScreen::openListScreenCount()
{
    return OpenListScreens::count();
}

ArmyListPtr EditRosterScreen::validateAndGetArmyList(AppController &controller, const QVariant &arguments)
{
    ArmyListPtr list;
    if (arguments.canConvert<ArmyListPtr>())
        list = arguments.value<ArmyListPtr>();
    else if (arguments.typeId() == QMetaType::QVariantMap) {
        const QVariant value = arguments.toMap().value(QStringLiteral("armyList"));
        if (value.canConvert<ArmyListPtr>())
            list = value.value<ArmyListPtr>();
    }
    if (!list)
        list = controller.armyList().value();
    if (list)
        return list;
    qWarning().noquote() << "EditRosterScreen: No army list available from controller or arguments";
    ArmyList::Fields fields;
    fields.name = QStringLiteral("Error");
    return std::make_shared<ArmyList>(std::move(fields));
}

void EditRosterScreen::startLoadTimeout()
{
    _loadTimeout.start(kLoadTimeout, this, [this] {
        if (!_isLoading)
            return;
        qWarning().noquote() << QStringLiteral("Loading sequence timed out after 15 seconds");
        _isLoading = false;
        rebuildBody();
    });
}

QCoro::Task<> EditRosterScreen::load()
{
    QPointer<EditRosterScreen> self(this);
    startLoadTimeout();
    AppController &controller = _controller;
    const ArmyListPtr list = _list;
    try {
        co_await controller.loadGameSystem(list->gameSystemName.isEmpty() ? list->gameSystemId : list->gameSystemName);
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("Error loading game system: ") + QString::fromUtf8(error.what());
        if (self) {
            self->_isLoading = false;
            self->rebuildBody();
            self->showGameSystemNotFound(list->gameSystemName);
        }
        co_return;
    }
    if (!self)
        co_return;
    try {
        controller.selectionEntriesFromLinks.clear();
        co_await controller.loadCatalogue(list->gameSystemName.isEmpty() ? list->gameSystemId : list->gameSystemName,
                                          list->catalogue);
        controller.populateSharedSelectionEntries(true);
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("Error loading catalogue and libraries: ") + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    try {
        const ArmyListPtr fromDisk = co_await controller.loadFullArmyList(list->id);
        if (!self)
            co_return;
        ArmyListUpdateOptions options;
        options.recalculate = true;
        options.reassessHidden = true;
        options.isReload = true;
        controller.updateArmyList(fromDisk, options);
        self->_list = fromDisk;
        const DeadPickReport report = DeadPickRepair::appliesTo(*fromDisk) ? DeadPickRepair::repair(*fromDisk) : DeadPickReport{};
        if (report.changed()) {
            ArmyListUpdateOptions edit;
            edit.recalculate = true;
            edit.reassessHidden = true;
            controller.updateArmyList(fromDisk, edit);
            AppSnackbar::show(QStringLiteral("Wargear removed"),
                              QStringLiteral("No longer in the game data: ") + report.summary() + u'.', std::nullopt,
                              std::chrono::seconds(8));
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("Loading sequence terminated due to error: ") + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    self->_loadTimeout.stop();
    self->_isLoading = false;
    self->rebuildBody();
}

QCoro::Task<> EditRosterScreen::addSelectionFromEntry(ForcePtr force, Shared<SelectionEntry> entry)
{
    AppController &controller = _controller;
    return kestrine::addSelectionFromEntry(std::move(force), std::move(entry), [&controller] {
        controller.updateArmyList(controller.armyList().value());
    });
}

void EditRosterScreen::rosterChanged()
{
    _controller.updateArmyList(_controller.armyList().value());
}

QStringList EditRosterScreen::categoryOrder()
{
    QStringList names;
    if (const CategoryHeadings headings = _controller.displayCategories()) {
        for (const auto &category : *headings)
            names << category->name;
    }
    return names;
}

QString EditRosterScreen::pointsText() const
{
    return _points->text();
}

void EditRosterScreen::refreshHeader()
{
    const ArmyListPtr list = _controller.armyList().value();
    if (list) {
        _title->setText(homebrewListDisplayName(list->name, list->catalogue));
        _points->setText(CostService::instance().getTotalCostText(*list, true));
    }
    _hasViolations = _controller.hasConstraintViolations();
    _constraints->setText(_hasViolations ? QStringLiteral("⚠") : QStringLiteral("✔"));
    _constraints->setToolTip(_hasViolations ? QStringLiteral("Roster has problems") : QStringLiteral("Roster is valid"));
    _constraints->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 22px; }")
                                    .arg(_hasViolations ? QStringLiteral("#e53935") : QStringLiteral("#43a047")));
}

void EditRosterScreen::rebuildBody()
{
    refreshHeader();
    auto *page = new QWidget;
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget(page);
    body->setMaximumWidth(kReadableWidth);
    centre->addWidget(body);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    const ArmyListPtr list = _controller.armyList().value();
    const bool loaded = _controller.gameSystem().value() && _controller.catalogue().value();
    if (_isLoading || !loaded || !list) {
        auto *label = new QLabel(QStringLiteral("Loading..."), body);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(css(AppColors::secondaryText())));
        layout->addWidget(label, 1);
    } else {
        const ForceList forces = list->forces();
        if (forces.size() == 1) {
            layout->addWidget(buildForceCategories(forces.front()));
        } else {
            auto *heading = new QLabel(QStringLiteral("Forces"), body);
            heading->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: bold;").arg(css(AppColors::primaryText())));
            layout->addWidget(heading);
            for (const auto &force : forces) {
                auto *name = new QLabel(force->name, body);
                name->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(css(AppColors::headingText())));
                layout->addWidget(name);
                layout->addWidget(buildForceCategories(force));
            }
        }
        layout->addSpacing(88);
    }
    layout->addStretch(1);
    const int scroll = _scroll->verticalScrollBar() ? _scroll->verticalScrollBar()->value() : 0;
    if (QWidget *old = _scroll->takeWidget())
        old->deleteLater();
    _scroll->setWidget(page);
    _body = body;
    _scroll->verticalScrollBar()->setValue(scroll);
    placeAddButton();
}

QWidget *EditRosterScreen::buildForceCategories(const ForcePtr &force)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const ArmyListPtr list = _controller.armyList().value();
    for (const auto &category : _categories.visibleCategoriesForForce(*force)) {
        auto *card = new QFrame(column);
        card->setObjectName(QStringLiteral("categoryCard"));
        card->setStyleSheet(QStringLiteral("#categoryCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                .arg(css(AppColors::cardBackground()), css(AppColors::cardBorder())));
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(10, 6, 6, 8);
        cardLayout->setSpacing(4);
        auto *header = new QHBoxLayout;
        const QString key = force->id + u'|' + category->id;
        const bool collapsed = _collapsed.contains(key);
        auto *name = new QToolButton(card);
        name->setObjectName(QStringLiteral("categoryTitle"));
        name->setText((collapsed ? QStringLiteral("▸ ") : QStringLiteral("▾ ")) + category->name);
        name->setAutoRaise(true);
        name->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 16px; font-weight: bold; border: none; }")
                                .arg(css(AppColors::headingText())));
        connect(name, &QToolButton::clicked, this, [this, key] {
            if (!_collapsed.remove(key))
                _collapsed.insert(key);
            rebuildBody();
        });
        header->addWidget(name);
        header->addStretch(1);
        const QString cost = list ? CostService::instance().getCategoryCostText(*category, *force, *list) : QString();
        if (!cost.isEmpty()) {
            auto *badge = new QLabel(cost, card);
            badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 4px; padding: 1px 6px; font-size: 14px;")
                                     .arg(css(AppColors::pointsBackground()), css(AppColors::darkText())));
            header->addWidget(badge);
        }
        auto *plus = new QToolButton(card);
        plus->setText(QStringLiteral("+"));
        plus->setAutoRaise(true);
        plus->setToolTip(QStringLiteral("Add to ") + category->name);
        plus->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 20px; }").arg(css(AppColors::primaryText())));
        connect(plus, &QToolButton::clicked, this, [this, force, category] {
            showSelectionEntriesModal(category, force);
        });
        header->addWidget(plus);
        cardLayout->addLayout(header);
        SelectionList units = force->selections;
        std::stable_sort(units.begin(), units.end(), [](const SelectionPtr &a, const SelectionPtr &b) {
            return QString::compare(a->name, b->name, Qt::CaseSensitive) < 0;
        });
        for (const auto &unit : units) {
            if (collapsed || !unit->categories)
                continue;
            const bool under = std::any_of(unit->categories->begin(), unit->categories->end(), [&](const Category &c) {
                return c.primary && c.entryId == category->id;
            });
            if (under)
                cardLayout->addWidget(new UnitRow(*this, force, unit, card));
        }
        if (!collapsed && category->name == u"Configuration")
            appendListNotesRows(*this, cardLayout, card);
        layout->addWidget(card);
    }
    return column;
}

void EditRosterScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

void EditRosterScreen::showGameSystemNotFound(const QString &gameSystemName)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Game System Not Found"),
                                QStringLiteral("The game system \"%1\" could not be found. Please download it first.")
                                    .arg(gameSystemName),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("gameSystemNotFound"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [] { NavigationService::goToAppHome(); });
    box->open();
}

PaneEntryPtr EditRosterScreen::unitPaneEntry(const QVariant &arguments)
{
    AppController &controller = _controller;
    PaneEntry::Options options;
    options.route = routes::editSelection;
    options.arguments = arguments;
    options.title = [&controller](QWidget *parent) -> QWidget * {
        const auto selected = controller.selectedSelection().value();
        return paneTitle(selected ? selected->name : QString())(parent);
    };
    return std::make_shared<PaneEntry>(
        [arguments](QWidget *parent) {
            QWidget *page = RoutePages::build(RouteRequest{routes::editSelection, arguments});
            if (page)
                page->setParent(parent);
            return page;
        },
        std::move(options));
}

void EditRosterScreen::closeUnitPaneFor(const SelectionPtr &unit)
{
    if (_controller.selectedSelection().value() == unit)
        _split->closeAll(QStringLiteral("unit"));
}

void EditRosterScreen::placeAddButton()
{
    const bool loaded = _controller.catalogue().value() && !_isLoading;
    _add->setVisible(loaded && !_pane->isSplit());
    _add->move(width() - _add->width() - 20, height() - _add->height() - 20);
    _add->raise();
}

QWidget *EditRosterScreen::dockedAddUnits(QWidget *parent)
{
    const ArmyListPtr list = _controller.armyList().value();
    if (!list || list->forces().empty() || !_controller.catalogue().value())
        return panePrompt(QStringLiteral("Nothing to add yet."))(parent);
    const ForcePtr force = list->forces().front();
    auto *sheet = new AddUnitSheet(QStringLiteral("Add unit"), _categories.addUnitCandidates(*force),
                                   addActionFor(force), blockedReasonFor(), parent);
    sheet->setWindowFlags(Qt::Widget);
    sheet->setDocked(true);
    return sheet;
}

void EditRosterScreen::openAddUnitBrowser()
{
    const ArmyListPtr list = _controller.armyList().value();
    if (!list || list->forces().empty())
        return;
    if (_pane->isSplit()) {
        _split->setTab(QStringLiteral("add"));
        return;
    }
    showAddUnitSheet(list->forces().front());
}

void EditRosterScreen::showAddUnitSheet(const ForcePtr &force)
{
    auto *sheet = new AddUnitSheet(QStringLiteral("Add unit"), _categories.addUnitCandidates(*force),
                                   addActionFor(force), blockedReasonFor(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void EditRosterScreen::showSelectionEntriesModal(const Shared<CategoryEntry> &category, const ForcePtr &force)
{
    std::vector<AddUnitCandidate> candidates;
    for (const auto &entry : _categories.selectionEntriesForCategory(*category)) {
        const qint64 points = CostService::costValue(_categories.findCostRecursively(*entry).value);
        candidates.push_back({entry, category->name, 0, points});
    }
    auto *sheet = new AddUnitSheet(QStringLiteral("Available Selections for ") + category->name,
                                   std::move(candidates), addActionFor(force), blockedReasonFor(), this);
    sheet->setCategorySheet(true);
    if (category->name == u"Configuration") {
        sheet->addExtraTile(QStringLiteral("Notes"), QStringLiteral("Add custom notes on playstyle, matchups, or anything else"),
                            [this] { showNoteEditDialog(*this, QString(), QString()); });
        sheet->addExtraTile(QStringLiteral("Counters"), QStringLiteral("Add custom counters to track anything"),
                            [this] { showCounterEditDialog(*this, QString(), 0); });
    }
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

AddUnitSheet::AddAction EditRosterScreen::addActionFor(const ForcePtr &force)
{
    QPointer<EditRosterScreen> self(this);
    return [self, force](const AddUnitCandidate &candidate) {
        if (self)
            detach(self->addSelectionFromEntry(force, candidate.entry));
    };
}

AddUnitSheet::BlockedReason EditRosterScreen::blockedReasonFor()
{
    QPointer<EditRosterScreen> self(this);
    return [self](const AddUnitCandidate &candidate) -> std::optional<QString> {
        return self ? self->_categories.addBlockedReason(*candidate.entry) : std::nullopt;
    };
}

void EditRosterScreen::listChangedWithoutRules()
{
    const ArmyListPtr list = _controller.armyList().value();
    if (!list)
        return;
    _controller.armyList().refresh();
    detach(saveList(_controller, list));
}

void EditRosterScreen::showConstraintViolations()
{
    showConstraintViolationsDialog(_controller.getViolationMessages(), this);
}

} // namespace kestrine
