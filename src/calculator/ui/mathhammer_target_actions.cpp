#include "calculator/ui/mathhammer_target_actions.h"

#include "calculator/mathhammer_screen_model.h"
#include "calculator/mathhammer_unit_source_map.h"
#include "calculator/mathhammer_unit_sources.h"
#include "calculator/ui/calculator_style.h"
#include "calculator/ui/mathhammer_reference_dialogs.h"
#include "calculator/ui/mathhammer_results_section.h"
#include "calculator/ui/mathhammer_target_editor.h"

#include "app/app_controller.h"
#include "dice/mathhammer_keywords.h"
#include "foundation/background_task.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "foundation/wait_for_signal.h"
#include "uikit/app_colors.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace kestrine {

using calculator_style::css;

namespace {

constexpr std::chrono::hours kDialogWait{24 * 365};
constexpr const char *kSource = "MathhammerScreen";

QString idText(const Json &target, const char *key)
{
    const auto it = target.find(key);
    if (it == target.end() || it->is_null())
        return {};
    return it->is_string() ? it->get<QString>() : QString::fromStdString(it->dump());
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QDialog *makeConfirm(QWidget *context, const QString &title, const QString &text, const QString &confirmLabel,
                     std::shared_ptr<bool> answer)
{
    auto *dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("mathhammerConfirm"));
    dialog->setWindowTitle(title);
    dialog->setStyleSheet(QStringLiteral("QDialog#mathhammerConfirm { background: %1; }").arg(css(AppColors::cardBackground())));
    auto *layout = new QVBoxLayout(dialog);
    QLabel *heading = plainLabel(title, dialog);
    heading->setObjectName(QStringLiteral("confirmTitle"));
    heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(css(AppColors::primaryText())));
    layout->addWidget(heading);
    QLabel *body = plainLabel(text, dialog);
    body->setObjectName(QStringLiteral("confirmText"));
    body->setStyleSheet(QStringLiteral("color: %1;").arg(css(AppColors::primaryText())));
    layout->addWidget(body);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *confirm = new QPushButton(confirmLabel, dialog);
    confirm->setObjectName(QStringLiteral("confirmAction"));
    confirm->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(css(AppColors::opponentTurnStratagem())));
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = true;
        dialog->accept();
    });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    dialog->resize(std::min(420, context && context->window() ? context->window()->width() - 32 : 420),
                   dialog->sizeHint().height());
    return dialog;
}

// One choice of the target unit picker: a unit, or the way to the reference data.
struct TargetPickChoice final
{
    std::optional<MathhammerAttacker> unit;
    bool reference = false;
};

QDialog *makeUnitPicker(QWidget *context, const QString &title,
                        const std::vector<std::pair<QString, std::vector<MathhammerAttacker>>> &sections,
                        std::shared_ptr<std::optional<TargetPickChoice>> chosen)
{
    auto *dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("mathhammerUnitPicker"));
    dialog->setWindowTitle(title);
    dialog->setStyleSheet(QStringLiteral("QDialog#mathhammerUnitPicker { background: %1; }").arg(css(AppColors::cardBackground())));
    auto *layout = new QVBoxLayout(dialog);
    QLabel *heading = plainLabel(title, dialog);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(css(AppColors::primaryText())));
    layout->addWidget(heading);
    auto *list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("unitPickerList"));
    auto units = std::make_shared<std::vector<MathhammerAttacker>>();
    auto *search = new QListWidgetItem(QStringLiteral("⌕ Search Reference…"), list);
    search->setData(Qt::UserRole, -1);
    QFont bold = search->font();
    bold.setBold(true);
    search->setFont(bold);
    for (const auto &[name, sectionUnits] : sections) {
        if (sectionUnits.empty())
            continue;
        auto *header = new QListWidgetItem(name, list);
        header->setFlags(Qt::NoItemFlags);
        header->setFont(bold);
        for (const MathhammerAttacker &unit : sectionUnits) {
            auto *row = new QListWidgetItem(unit.name(), list);
            row->setData(Qt::UserRole, int(units->size()));
            units->push_back(unit);
        }
    }
    QObject::connect(list, &QListWidget::itemActivated, dialog, [dialog, units, chosen](QListWidgetItem *item) {
        const int at = item->data(Qt::UserRole).toInt();
        if (at < 0)
            *chosen = TargetPickChoice{std::nullopt, true};
        else if (std::size_t(at) < units->size())
            *chosen = TargetPickChoice{(*units)[std::size_t(at)], false};
        dialog->accept();
    });
    QObject::connect(list, &QListWidget::itemClicked, list, &QListWidget::itemActivated);
    layout->addWidget(list, 1);
    const QWidget *window = context ? context->window() : nullptr;
    dialog->resize(std::min(420, window ? window->width() - 32 : 420), window ? window->height() * 7 / 10 : 480);
    return dialog;
}

QCoro::Task<std::optional<TargetPickChoice>> pickTargetUnit(QWidget *context, QString title,
                                                            std::vector<std::pair<QString, std::vector<MathhammerAttacker>>> sections)
{
    auto chosen = std::make_shared<std::optional<TargetPickChoice>>();
    QPointer<QDialog> dialog(makeUnitPicker(context, title, sections, chosen));
    dialog->open();
    const bool done = co_await waitForSignal(dialog.data(), &QDialog::finished, kDialogWait);
    if (dialog)
        dialog->deleteLater();
    std::optional<TargetPickChoice> result;
    if (done)
        result = *chosen;
    co_return result;
}

std::vector<MathhammerAttacker> uniqueById(const std::vector<MathhammerAttacker> &units)
{
    std::vector<MathhammerAttacker> out;
    QSet<QString> seen;
    for (const MathhammerAttacker &unit : units) {
        if (!seen.contains(unit.id())) {
            seen.insert(unit.id());
            out.push_back(unit);
        }
    }
    return out;
}

std::vector<MathhammerAttacker> ownUnitsOf(const MathhammerScreenModel &model)
{
    std::vector<MathhammerAttacker> units = model.attackers().units();
    if (model.attackerCandidates()) {
        const std::vector<MathhammerAttacker> more = model.attackerCandidates()();
        units.insert(units.end(), more.begin(), more.end());
    }
    return uniqueById(units);
}

const MathhammerAttacker *withId(const std::vector<MathhammerAttacker> &units, const QString &id)
{
    for (const MathhammerAttacker &unit : units) {
        if (unit.id() == id)
            return &unit;
    }
    return nullptr;
}

QCoro::Task<bool> confirmDeleteById(QPointer<MathhammerTargetActions> actions, QPointer<MathhammerScreenModel> model,
                                    QString id, int index)
{
    if (!actions || !model)
        co_return false;
    const std::optional<int> current = model->currentCustomIndex(id, index);
    if (!current)
        co_return false;
    auto task = actions->confirmDeleteCustomTarget(*current);
    const bool deleted = co_await std::move(task);
    co_return deleted;
}

MathhammerTargetDelete deleteCallback(QPointer<MathhammerTargetActions> self, QPointer<MathhammerScreenModel> model,
                                      QString id, int index)
{
    return [self, model, id, index] { return confirmDeleteById(self, model, id, index); };
}

QCoro::Task<std::optional<MathhammerAttacker>> resolveWith(QPointer<MathhammerTargetActions> actions, Json source)
{
    std::optional<MathhammerAttacker> unit;
    if (actions) {
        auto task = actions->unitFromSource(std::move(source));
        unit = co_await std::move(task);
    }
    co_return unit;
}

MathhammerScreenModel::UnitResolver resolverOf(QPointer<MathhammerTargetActions> self)
{
    return [self](Json source) { return resolveWith(self, std::move(source)); };
}

QCoro::Task<> discardAnswer(QCoro::Task<bool> task)
{
    co_await std::move(task);
}

std::optional<int> intMember(const Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number())
        return std::nullopt;
    return int(jsonToInt64(*it));
}

} // namespace

QCoro::Task<bool> confirmMathhammerAction(QWidget *context, QString title, QString text, QString confirmLabel)
{
    auto answer = std::make_shared<bool>(false);
    QPointer<QDialog> dialog(makeConfirm(context, title, text, confirmLabel, answer));
    dialog->open();
    const bool done = co_await waitForSignal(dialog.data(), &QDialog::finished, kDialogWait);
    if (dialog)
        dialog->deleteLater();
    co_return done && *answer;
}

MathhammerTargetActions::MathhammerTargetActions(MathhammerScreenModel &model, QWidget *screen)
    : QObject(screen), _model(&model), _screen(screen)
{
}

QString MathhammerTargetActions::deleteText(const QString &name)
{
    return QStringLiteral("Are you sure you want to delete \"") + name + QStringLiteral("\"? This cannot be undone.");
}

QString MathhammerTargetActions::resetText(int customTargets)
{
    if (customTargets < 1)
        return QStringLiteral("This brings back the standard targets in their usual order.");
    return QStringLiteral("This deletes your ") + QString::number(customTargets) + QStringLiteral(" custom target")
           + (customTargets == 1 ? QString() : QStringLiteral("s"))
           + QStringLiteral(" and brings back the standard targets in their usual order. This cannot be undone.");
}

QString MathhammerTargetActions::resetLabel(int customTargets)
{
    return customTargets >= 1 ? QStringLiteral("Delete and reset") : QStringLiteral("Reset");
}

void MathhammerTargetActions::wire(MathhammerResultsInputs &inputs)
{
    QPointer<MathhammerTargetActions> self(this);
    inputs.onAddCustomTarget = [self] {
        if (self)
            self->addCustomTarget();
    };
    inputs.onAddUnitTarget = [self] {
        if (self)
            self->addUnitTarget();
    };
    inputs.onEditCustomTarget = [self](int index) {
        if (self)
            self->editCustomTarget(index);
    };
    inputs.onDeleteCustomTarget = [self](int index) {
        if (self)
            startInBackground(discardAnswer(self->confirmDeleteCustomTarget(index)), QString::fromLatin1(kSource));
    };
    inputs.onReverseTarget = [self](const Json &target) {
        if (self)
            self->reverseTarget(target);
    };
    inputs.canAddLeader = [self](const Json &target) { return self && self->_model && self->_model->canAddLeader(target); };
    inputs.onAddLeader = [self](const Json &target) {
        if (self)
            self->addLeaderTo(target);
    };
    if (_model && _model->targetsChanged())
        inputs.onResetTargets = [self] {
            if (self)
                self->resetTargets();
        };
}

std::optional<QString> MathhammerTargetActions::gameSystemId() const
{
    if (_model && _model->gameSystemIdArgument() && !_model->gameSystemIdArgument()->isEmpty())
        return _model->gameSystemIdArgument();
    try {
        if (AppController *controller = Services::tryFind<AppController>()) {
            const ArmyListPtr list = controller->armyList().value();
            if (list && !list->gameSystemId.isEmpty())
                return list->gameSystemId;
        }
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

void MathhammerTargetActions::addCustomTarget()
{
    if (!_model)
        return;
    const std::optional<int> index = _model->addNewCustomTarget();
    if (!index)
        return;
    QTimer::singleShot(0, this, &MathhammerTargetActions::editLast);
}

void MathhammerTargetActions::editLast()
{
    if (_model && _screen)
        editCustomTarget(int(_model->targetInputs().customTargets.size()) - 1);
}

void MathhammerTargetActions::addUnitTarget()
{
    if (_model && _model->canAddTarget())
        startInBackground(pickUnitTarget(), QString::fromLatin1(kSource));
}

QCoro::Task<> MathhammerTargetActions::pickUnitTarget()
{
    QPointer<MathhammerTargetActions> self(this);
    std::vector<MathhammerAttacker> own = ownUnitsOf(*_model);
    const QString system = gameSystemId().value_or(QString());
    auto loading = MathhammerUnitSources::opponentList(system);
    const ArmyListPtr opponentList = co_await std::move(loading);
    if (!self || !self->_model || !self->_screen)
        co_return;
    std::vector<MathhammerAttacker> opponent;
    QString opponentTitle = QStringLiteral("Opponent's list");
    if (opponentList) {
        opponent = MathhammerUnitSources::unitsOf(*opponentList, MathhammerUnitSource::opponentList);
        if (!opponentList->name.isEmpty())
            opponentTitle = QStringLiteral("Opponent's list: ") + opponentList->name;
    }
    std::vector<std::pair<QString, std::vector<MathhammerAttacker>>> sections{{QStringLiteral("Your list"), own},
                                                                              {opponentTitle, opponent}};
    // The side that is not attacking comes first.
    const std::vector<MathhammerAttacker> attacking = _model->attackers().units();
    if (!attacking.empty() && attacking.front().source() == MathhammerUnitSource::ownList)
        std::swap(sections[0], sections[1]);
    const QString title = QStringLiteral("Add a target");
    auto picking = pickTargetUnit(_screen, title, std::move(sections));
    const std::optional<TargetPickChoice> choice = co_await std::move(picking);
    if (!choice || !self || !self->_model || !self->_screen)
        co_return;
    Json target;
    if (choice->reference) {
        const QString referenceTitle = QStringLiteral("Target from Reference");
        auto referencePick = pickMathhammerReferenceUnit(_screen, system, referenceTitle);
        const std::optional<MathhammerReferencePick> picked = co_await std::move(referencePick);
        if (!picked || !self || !self->_model || !self->_screen)
            co_return;
        target = MathhammerUnitSources::target({picked->selection}, picked->unit.name, picked->source());
    } else {
        const MathhammerAttacker &unit = *choice->unit;
        const SelectionList members = unit.members().empty() ? SelectionList{unit.selection()} : unit.members();
        target = MathhammerUnitSources::target(members, unit.name(), mathhammerSourceOf(unit));
    }
    auto adding = _model->addUnitTarget(std::move(target));
    const std::optional<int> index = co_await std::move(adding);
    if (!index || !self || !self->_screen)
        co_return;
    QTimer::singleShot(0, this, &MathhammerTargetActions::editLast);
}

void MathhammerTargetActions::editCustomTarget(int index)
{
    startInBackground(editInternal(index), QString::fromLatin1(kSource));
}

QCoro::Task<> MathhammerTargetActions::editInternal(int index)
{
    if (!_model)
        co_return;
    const std::vector<Json> &targets = _model->targetInputs().customTargets;
    if (index < 0 || index >= int(targets.size()))
        co_return;
    QPointer<MathhammerTargetActions> self(this);
    Json copy = targets[std::size_t(index)];
    const QString id = idText(copy, "id");
    if (jsonString(copy, "name").isEmpty())
        copy["name"] = QStringLiteral("Custom Target ") + QString::number(index + 1);
    const QString title = QStringLiteral("Edit Custom Target ") + QString::number(index + 1);
    const MathhammerTargetDelete onDelete = deleteCallback(self, _model, id, index);
    auto editing = MathhammerTargetEditor::show(_screen, MathhammerKeywords::unitKeywords(), onDelete, copy, title);
    const std::optional<MathhammerTargetEdit> edit = co_await std::move(editing);
    if (!edit || edit->deleted || !edit->target || !self || !self->_model || !self->_screen)
        co_return;
    auto storing = _model->storeEditedTarget(index, id, *edit->target);
    co_await std::move(storing);
}

QCoro::Task<bool> MathhammerTargetActions::confirmDeleteCustomTarget(int index)
{
    if (!_model)
        co_return false;
    const std::vector<Json> &targets = _model->targetInputs().customTargets;
    if (index < 0 || index >= int(targets.size()))
        co_return false;
    QPointer<MathhammerTargetActions> self(this);
    const Json &target = targets[std::size_t(index)];
    const QString id = idText(target, "id");
    QString name = jsonString(target, "name");
    if (name.isEmpty())
        name = QStringLiteral("Custom Target ") + QString::number(index + 1);
    const QString title = QStringLiteral("Delete Custom Target");
    const QString text = deleteText(name);
    const QString label = QStringLiteral("Delete");
    auto asking = confirmMathhammerAction(_screen, title, text, label);
    const bool agreed = co_await std::move(asking);
    if (!agreed || !self || !self->_model || !self->_screen)
        co_return false;
    auto deleting = _model->deleteCustomTarget(index, id);
    const bool deleted = co_await std::move(deleting);
    co_return deleted;
}

void MathhammerTargetActions::addLeaderTo(const Json &target)
{
    startInBackground(addLeaderInternal(target), QString::fromLatin1(kSource));
}

QCoro::Task<> MathhammerTargetActions::addLeaderInternal(Json target)
{
    const auto source = target.find("source");
    if (source == target.end() || !source->is_object())
        co_return;
    QPointer<MathhammerTargetActions> self(this);
    const Json sourceMap = *source;
    const QString system = gameSystemId().value_or(QString());
    auto picking = pickMathhammerLeader(_screen, sourceMap, system);
    const std::optional<MathhammerLeaderPick> pick = co_await std::move(picking);
    if (!pick || !self || !self->_model || !self->_screen)
        co_return;
    auto attaching = _model->attachLeader(std::move(target), *pick);
    co_await std::move(attaching);
}

void MathhammerTargetActions::reverseTarget(const Json &target)
{
    if (_model)
        startInBackground(_model->reverseTarget(target, resolverOf(QPointer<MathhammerTargetActions>(this))),
                          QString::fromLatin1(kSource));
}

QCoro::Task<std::optional<MathhammerAttacker>> MathhammerTargetActions::unitFromSource(Json source)
{
    QPointer<MathhammerTargetActions> self(this);
    std::optional<MathhammerAttacker> none;
    if (!_model)
        co_return none;
    const QString kind = jsonString(source, "kind");
    if (kind == u"ownList") {
        const std::vector<MathhammerAttacker> own = ownUnitsOf(*_model);
        if (const MathhammerAttacker *unit = withId(own, jsonString(source, "selectionId")))
            co_return *unit;
        co_return none;
    }
    const QString system = gameSystemId().value_or(QString());
    if (kind == u"opponentList") {
        auto loading = MathhammerUnitSources::opponentList(system);
        const ArmyListPtr list = co_await std::move(loading);
        if (!self || !list)
            co_return none;
        const std::vector<MathhammerAttacker> units = MathhammerUnitSources::unitsOf(*list, MathhammerUnitSource::opponentList);
        if (const MathhammerAttacker *unit = withId(units, jsonString(source, "selectionId")))
            co_return *unit;
        co_return none;
    }
    if (kind != u"reference")
        co_return none;
    auto finding = reference_picker::findUnit(idText(source, "unitId"));
    const std::optional<Unit> found = co_await std::move(finding);
    if (!found || !self || !self->_screen)
        co_return none;
    auto building = rebuildMathhammerReferenceUnit(_screen, *found, system, intMember(source, "models"));
    const std::optional<MathhammerReferencePick> built = co_await std::move(building);
    if (!built || !self || !self->_screen)
        co_return none;
    SelectionList leaders;
    if (const auto list = source.find("leaders"); list != source.end() && list->is_array()) {
        const Json entries = *list;
        for (const Json &entry : entries) {
            if (!entry.is_object())
                continue;
            auto findingLeader = reference_picker::findUnit(idText(entry, "unitId"));
            const std::optional<Unit> leader = co_await std::move(findingLeader);
            if (!self || !self->_screen)
                co_return none;
            if (!leader)
                continue;
            auto rebuilding = rebuildMathhammerReferenceUnit(_screen, *leader, system, intMember(entry, "models"));
            const std::optional<MathhammerReferencePick> rebuilt = co_await std::move(rebuilding);
            if (!self || !self->_screen)
                co_return none;
            if (rebuilt)
                leaders.push_back(rebuilt->selection);
        }
    }
    co_return MathhammerUnitSources::attachedAttacker(built->selection, leaders);
}

void MathhammerTargetActions::resetTargets()
{
    startInBackground(resetInternal(), QString::fromLatin1(kSource));
}

QCoro::Task<> MathhammerTargetActions::resetInternal()
{
    if (!_model)
        co_return;
    QPointer<MathhammerTargetActions> self(this);
    const int n = int(_model->targetInputs().customTargets.size());
    const QString title = QStringLiteral("Reset targets?");
    auto asking = confirmMathhammerAction(_screen, title, resetText(n), resetLabel(n));
    const bool agreed = co_await std::move(asking);
    if (!agreed || !self || !self->_model || !self->_screen)
        co_return;
    auto resetting = _model->resetTargets();
    co_await std::move(resetting);
}

} // namespace kestrine
