/*
 * Edits one calculator target in a modal dialog, working on a `MathhammerTargetDraft` built from
 * the target's JSON. Each input writes into the draft as soon as it changes. Adding, removing,
 * reordering or expanding a group changes the draft and then rebuilds the body on a zero-delay
 * timer. Save builds JSON from the draft against the original target and stays open on invalid
 * input. Delete runs the caller's coroutine and closes only when it reports success. The static
 * `show` opens the editor, waits for it to finish and returns its `edit()`.
 */
#include "calculator/ui/mathhammer_target_editor.h"

#include "calculator/ui/calculator_style.h"

#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/wait_for_signal.h"
#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"
#include "uikit/long_press_reorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace kestrine {

using calculator_style::css;

namespace {

// A wait of 365 days, so the wait on the editor is not cut short in practice.
constexpr std::chrono::hours kDialogWait{24 * 365};

using Choices = std::vector<std::pair<QString, QVariant>>;

// Sizes above 12 use the primary text colour, and 12 or below the secondary one: the default 12
// gives a secondary label, while 14 and 20 give primary ones.
QLabel *plainLabel(const QString &text, QWidget *parent, int size = 12, bool bold = false)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
                             .arg(css(size > 12 ? AppColors::primaryText() : AppColors::secondaryText()))
                             .arg(size)
                             .arg(bold ? 700 : 400));
    return label;
}

// One look for every input: the label above it.
QWidget *decorated(const QString &label, QWidget *input, QWidget *parent)
{
    // The input is reparented into the box, so it is destroyed with its label.
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(2);
    layout->addWidget(plainLabel(label, box));
    input->setParent(box);
    layout->addWidget(input);
    return box;
}

QLineEdit *numberField(const QString &text, QWidget *parent)
{
    auto *field = new QLineEdit(text, parent);
    // The pattern allows digits only, with no sign or decimal point, and an empty field passes;
    // ranges are checked when the draft is saved.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), field));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    return field;
}

// A value that no choice carries keeps no entry: the box shows nothing and the value stays.
QComboBox *dropdown(const Choices &choices, const QVariant &value, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    for (const auto &[text, data] : choices)
        box->addItem(text, data);
    // `findData` returns -1 for an unknown value, and index -1 leaves the box empty.
    box->setCurrentIndex(box->findData(value));
    return box;
}

Choices thresholdChoices()
{
    // "None" is stored as 0; the other entries are 2 to 6 with a "+" suffix.
    Choices choices{{QStringLiteral("None"), 0}};
    for (int v = 2; v <= 6; ++v)
        choices.emplace_back(QString::number(v) + QStringLiteral("+"), v);
    return choices;
}

Choices saveChoices()
{
    // Saves have no "None" and run from 2+ to 7+.
    Choices choices;
    for (int v = 2; v <= 7; ++v)
        choices.emplace_back(QString::number(v) + QStringLiteral("+"), v);
    return choices;
}

Choices sideChoices()
{
    // The shown text differs from the stored strings, which are what the draft keeps.
    return {{QStringLiteral("None"), QStringLiteral("none")},
            {QStringLiteral("Always"), QStringLiteral("always")},
            {QStringLiteral("Melee Only"), QStringLiteral("melee_only")},
            {QStringLiteral("Ranged Only"), QStringLiteral("ranged_only")}};
}

Choices woundChoices()
{
    // Each entry pairs its shown text with the string stored in the draft.
    return {{QStringLiteral("None"), QStringLiteral("none")},
            {QStringLiteral("All Attacks"), QStringLiteral("all_always")},
            {QStringLiteral("All Attacks (S > T)"), QStringLiteral("all_s_gt_t")},
            {QStringLiteral("All Attacks (S ≥ T)"), QStringLiteral("all_s_gte_t")},
            {QStringLiteral("Ranged Attacks"), QStringLiteral("ranged_always")},
            {QStringLiteral("Ranged Attacks (S > T)"), QStringLiteral("ranged_s_gt_t")},
            {QStringLiteral("Ranged Attacks (S ≥ T)"), QStringLiteral("ranged_s_gte_t")},
            {QStringLiteral("Melee Attacks"), QStringLiteral("melee_always")},
            {QStringLiteral("Melee Attacks (S > T)"), QStringLiteral("melee_s_gt_t")},
            {QStringLiteral("Melee Attacks (S ≥ T)"), QStringLiteral("melee_s_gte_t")}};
}

QString fallbackName(int index)
{
    // Index 0 gives "Group 1".
    return QStringLiteral("Group ") + QString::number(index + 1);
}

// A `std::exception` thrown by the callback counts as not deleted. The editor may be destroyed
// while the callback runs, so it is reached through a `QPointer`.
QCoro::Task<> runDelete(QPointer<MathhammerTargetEditor> editor, MathhammerTargetDelete onDelete)
{
    bool deleted = false;
    try {
        deleted = co_await onDelete();
    } catch (const std::exception &) {
        deleted = false;
    }
    if (editor)
        editor->finishDelete(deleted);
}

} // namespace

// The draft is built from `_target`, which is kept so `save` can build its JSON from it.
MathhammerTargetEditor::MathhammerTargetEditor(Json target, QString title, QStringList keywords,
                                               MathhammerTargetDelete onDelete, QWidget *parent)
    : QDialog(parent), _target(std::move(target)), _keywordChoices(std::move(keywords)), _onDelete(std::move(onDelete)),
      _draft(MathhammerTargetDraft::from(_target))
{
    setObjectName(QStringLiteral("mathhammerTargetEditor"));
    setWindowTitle(title);
    setMaximumWidth(560);
    setStyleSheet(QStringLiteral("QDialog#mathhammerTargetEditor { background: %1; }").arg(css(AppColors::cardBackground())));
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(plainLabel(title, this, 20, true));
    // No parent yet; `decorated` reparents it into its labelled box.
    _nameField = new QLineEdit(_draft.name);
    _nameField->setObjectName(QStringLiteral("targetName"));
    // A stored name longer than the limit stays whole until the field is edited.
    connect(_nameField, &QLineEdit::textEdited, this, [this](const QString &text) {
        // `textEdited` fires only for user edits, not for `setText`, so the cut here does not
        // raise the signal again.
        if (text.size() > MathhammerTargetDraft::kNameLength) {
            _nameField->setText(text.left(MathhammerTargetDraft::kNameLength));
        }
        _draft.name = _nameField->text();
    });
    outer->addWidget(decorated(QStringLiteral("Target Name"), _nameField, this));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #qt_scrollarea_viewport { background: %1; border: none; }")
                              .arg(css(AppColors::cardBackground())));
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("targetEditorBody"));
    _body->setStyleSheet(QStringLiteral("QWidget#targetEditorBody { background: %1; }").arg(css(AppColors::cardBackground())));
    _bodyLayout = new QVBoxLayout(_body);
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(_body);
    outer->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    auto *remove = new QPushButton(QStringLiteral("Delete Target"), this);
    remove->setObjectName(QStringLiteral("deleteTarget"));
    remove->setStyleSheet(QStringLiteral("color: %1;").arg(css(AppColors::opponentTurnStratagem())));
    connect(remove, &QPushButton::clicked, this, [this] { requestDelete(); });
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelEdit"));
    // Cancel leaves `_result` unset.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *saveButton = new QPushButton(QStringLiteral("Save"), this);
    saveButton->setObjectName(QStringLiteral("saveTarget"));
    saveButton->setDefault(true);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(saveButton);
    outer->addLayout(buttons);
    // The group fields and options are built only here and on every later rebuild.
    rebuild();
    // Width is at most 560 and otherwise the parent's width minus 16; the height starts at 640.
    resize(std::min(560, parent ? parent->width() - 16 : 560), 640);
}

void MathhammerTargetEditor::rebuild()
{
    // Old content is hidden and deleted later rather than at once, because a signal from one of
    // its own widgets may still be in progress.
    while (QLayoutItem *item = _bodyLayout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    auto *content = new QWidget(_body);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // A single group shows its stat fields directly. Any other count, including zero, shows a
    // reorderable list of tiles.
    if (_draft.groups.size() == 1) {
        layout->addWidget(statFields(0, content));
    } else {
        auto *tiles = new QWidget(content);
        auto *tileLayout = new QVBoxLayout(tiles);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        QList<QWidget *> items;
        for (int i = 0; i < int(_draft.groups.size()); ++i) {
            items.append(groupTile(i, tiles));
            tileLayout->addWidget(items.back());
        }
        new LongPressReorder(tileLayout, items,
                             [this](int from, int to) {
                                 // A drop position past the source is shifted down by one:
                                 // dragging from 0 to position 2 calls `moveGroup(0, 1)`.
                                 _draft.moveGroup(from, to > from ? to - 1 : to);
                                 // Deferred so the widgets are replaced only after the current
                                 // handler returns.
                                 QTimer::singleShot(0, this, [this] { rebuild(); });
                             },
                             tiles);
        layout->addWidget(tiles);
    }
    auto *add = new QPushButton(QStringLiteral("+ Add group"), content);
    add->setObjectName(QStringLiteral("addGroup"));
    connect(add, &QPushButton::clicked, this, [this] {
        _draft.addGroup();
        // The new group appears only after the deferred rebuild.
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    layout->addWidget(add, 0, Qt::AlignLeft);
    layout->addWidget(optionsBlock(content));
    layout->addStretch(1);
    _bodyLayout->addWidget(content);
}

QWidget *MathhammerTargetEditor::statFields(int index, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    // The reference is read only while the fields are built; the slots reach the group through its
    // index.
    const MathhammerGroupDraft &draft = _draft.groups[std::size_t(index)];
    const auto refreshTitle = [this, index] {
        // The title is found by the object name "groupTitle" plus the index. In the single-group
        // layout there is no tile, so nothing is found and nothing changes.
        if (auto *title = _body->findChild<QLabel *>(QStringLiteral("groupTitle%1").arg(index)))
            title->setText(_draft.groups[std::size_t(index)].label(fallbackName(index)));
    };
    const auto text = [&](const QString &label, const QString &value, QString MathhammerGroupDraft::*field,
                          const QString &name) {
        QLineEdit *input = numberField(value, box);
        input->setObjectName(name);
        // Text fields store the raw string; validation waits for save.
        connect(input, &QLineEdit::textChanged, this, [this, index, field, refreshTitle](const QString &changed) {
            _draft.groups[std::size_t(index)].*field = changed;
            refreshTitle();
        });
        return decorated(label, input, box);
    };
    const auto choice = [&](const QString &label, const Choices &choices, int value, int MathhammerGroupDraft::*field,
                            const QString &name) {
        QComboBox *input = dropdown(choices, value, box);
        input->setObjectName(name);
        connect(input, &QComboBox::activated, this, [this, index, field, input, refreshTitle](int at) {
            // An index below 0 is ignored, but the title is refreshed either way.
            if (at >= 0)
                _draft.groups[std::size_t(index)].*field = input->itemData(at).toInt();
            refreshTitle();
        });
        return decorated(label, input, box);
    };
    const std::vector<QWidget *> fields{
        text(QStringLiteral("Number of Models"), draft.models, &MathhammerGroupDraft::models, QStringLiteral("models")),
        text(QStringLiteral("Toughness"), draft.toughness, &MathhammerGroupDraft::toughness, QStringLiteral("toughness")),
        text(QStringLiteral("Wounds per Model"), draft.wounds, &MathhammerGroupDraft::wounds, QStringLiteral("wounds")),
        text(QStringLiteral("Points (optional)"), draft.points, &MathhammerGroupDraft::points, QStringLiteral("points")),
        choice(QStringLiteral("Save"), saveChoices(), draft.save, &MathhammerGroupDraft::save, QStringLiteral("save")),
        choice(QStringLiteral("Invulnerable Save"), thresholdChoices(), draft.invul, &MathhammerGroupDraft::invul,
               QStringLiteral("invul")),
        choice(QStringLiteral("Invul vs Ranged"), thresholdChoices(), draft.invulRanged,
               &MathhammerGroupDraft::invulRanged, QStringLiteral("invulRanged")),
        choice(QStringLiteral("Invul vs Melee"), thresholdChoices(), draft.invulMelee, &MathhammerGroupDraft::invulMelee,
               QStringLiteral("invulMelee")),
        choice(QStringLiteral("Feel No Pain"), thresholdChoices(), draft.feelNoPain, &MathhammerGroupDraft::feelNoPain,
               QStringLiteral("feelNoPain")),
        choice(QStringLiteral("FNP vs Mortal Wounds"), thresholdChoices(), draft.fnpMortal,
               &MathhammerGroupDraft::fnpMortal, QStringLiteral("fnpMortal")),
        choice(QStringLiteral("FNP vs Psychic"), thresholdChoices(), draft.fnpPsychic, &MathhammerGroupDraft::fnpPsychic,
               QStringLiteral("fnpPsychic"))};
    // Two fields per row: i/2 is the row and i%2 the column, so the eleventh field (i=10) sits
    // alone at row 5, column 0.
    for (std::size_t i = 0; i < fields.size(); ++i)
        grid->addWidget(fields[i], int(i / 2), int(i % 2));
    return box;
}

QWidget *MathhammerTargetEditor::groupTile(int index, QWidget *parent)
{
    const MathhammerGroupDraft &draft = _draft.groups[std::size_t(index)];
    // The key, not the position, identifies the group across rebuilds: expansion state and removal
    // both use it.
    const int key = draft.key;
    auto *tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("groupTile"));
    tile->setAttribute(Qt::WA_StyledBackground, true);
    tile->setStyleSheet(QStringLiteral("QWidget#groupTile { background: %1; border-radius: 8px; }")
                            .arg(css(AppColors::secondaryCardBackground())));
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(8, 4, 8, 4);
    auto *header = new QHBoxLayout;
    header->addWidget(plainLabel(QStringLiteral("≡"), tile, 16));
    QLabel *title = plainLabel(draft.label(fallbackName(index)), tile, 14, true);
    title->setObjectName(QStringLiteral("groupTitle%1").arg(index));
    header->addWidget(title, 1);
    // Expansion is read when the tile is built; the toggle flips it and rebuilds, so the captured
    // value is always current for that tile.
    const bool expanded = _expanded.contains(key);
    auto *toggle = new QToolButton(tile);
    toggle->setObjectName(QStringLiteral("expandGroup"));
    toggle->setText(expanded ? QStringLiteral("▾") : QStringLiteral("▸"));
    toggle->setAutoRaise(true);
    connect(toggle, &QToolButton::clicked, this, [this, key, expanded] {
        // Removing the key collapses the tile and inserting it expands it; the change shows after
        // the deferred rebuild.
        if (expanded)
            _expanded.remove(key);
        else
            _expanded.insert(key);
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    header->addWidget(toggle);
    auto *remove = new QToolButton(tile);
    remove->setObjectName(QStringLiteral("removeGroup"));
    remove->setText(QStringLiteral("✕"));
    remove->setToolTip(QStringLiteral("Remove group"));
    remove->setAutoRaise(true);
    connect(remove, &QToolButton::clicked, this, [this, key] {
        // Looks the group up by key rather than by the tile's position; a key that is no longer
        // found removes nothing.
        for (int i = 0; i < int(_draft.groups.size()); ++i) {
            if (_draft.groups[std::size_t(i)].key == key) {
                _draft.removeGroup(i);
                break;
            }
        }
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    header->addWidget(remove);
    layout->addLayout(header);
    if (expanded) {
        auto *name = new QLineEdit(draft.name, tile);
        name->setObjectName(QStringLiteral("groupName"));
        // A group name change updates this tile's title directly, without a rebuild.
        connect(name, &QLineEdit::textChanged, this, [this, index, title](const QString &text) {
            _draft.groups[std::size_t(index)].name = text;
            title->setText(_draft.groups[std::size_t(index)].label(fallbackName(index)));
        });
        layout->addWidget(decorated(QStringLiteral("Group name"), name, tile));
        auto *character = new QCheckBox(QStringLiteral("Character"), tile);
        character->setObjectName(QStringLiteral("groupCharacter"));
        character->setChecked(draft.character);
        connect(character, &QCheckBox::toggled, this,
                [this, index](bool on) { _draft.groups[std::size_t(index)].character = on; });
        layout->addWidget(character);
        layout->addWidget(statFields(index, tile));
    }
    return tile;
}

QWidget *MathhammerTargetEditor::optionsBlock(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 0);
    // Damage changes are stored as 0 for none, -1 for "-1 Damage" and -2 for "Half Damage".
    QComboBox *damage = dropdown({{QStringLiteral("None"), 0}, {QStringLiteral("-1 Damage"), -1},
                                  {QStringLiteral("Half Damage"), -2}},
                                 _draft.damageModifier, box);
    damage->setObjectName(QStringLiteral("damageModification"));
    connect(damage, &QComboBox::activated, this, [this, damage](int at) { _draft.damageModifier = damage->itemData(at).toInt(); });
    layout->addWidget(decorated(QStringLiteral("Damage Modification"), damage, box));
    const auto option = [&](const QString &label, const Choices &choices, QString MathhammerTargetDraft::*field,
                            const QString &name) {
        // Fields hold strings from the choice lists; a value matching no choice leaves the box
        // blank, and the draft keeps the value until a choice is picked.
        QComboBox *input = dropdown(choices, _draft.*field, box);
        input->setObjectName(name);
        connect(input, &QComboBox::activated, this,
                [this, input, field](int at) { _draft.*field = input->itemData(at).toString(); });
        layout->addWidget(decorated(label, input, box));
    };
    option(QStringLiteral("-1 to Hit"), sideChoices(), &MathhammerTargetDraft::hitOption, QStringLiteral("hitOption"));
    option(QStringLiteral("-1 to Wound"), woundChoices(), &MathhammerTargetDraft::woundOption, QStringLiteral("woundOption"));
    option(QStringLiteral("-1 AP"), sideChoices(), &MathhammerTargetDraft::apOption, QStringLiteral("apOption"));
    layout->addWidget(plainLabel(QStringLiteral("Keywords"), box, 14, true));
    auto *chips = new QWidget(box);
    auto *flow = new FlowLayout(chips, 6);
    // Each chip is checked when the draft already holds its keyword, and toggling it adds or
    // removes that keyword.
    for (const QString &keyword : _keywordChoices) {
        auto *chip = new QPushButton(keyword, chips);
        chip->setObjectName(QStringLiteral("keywordChip"));
        chip->setCheckable(true);
        chip->setChecked(_draft.keywords.contains(keyword));
        connect(chip, &QPushButton::toggled, this, [this, keyword](bool on) { _draft.setKeyword(keyword, on); });
        flow->addWidget(chip);
    }
    layout->addWidget(chips);
    return box;
}

void MathhammerTargetEditor::save()
{
    // The name is read from the field again so the draft holds exactly what is shown.
    _draft.name = _nameField->text();
    // No result means invalid input: an error is shown and the dialog stays open for correction.
    const std::optional<Json> saved = _draft.save(_target);
    if (!saved) {
        AppSnackbar::error(QStringLiteral("Invalid Input"),
                           QStringLiteral("Please enter valid values (1-99 for numbers, non-empty name)"));
        return;
    }
    _result = MathhammerTargetEdit{false, saved};
    accept();
}

void MathhammerTargetEditor::requestDelete()
{
    // While a delete is pending, or when no callback was given, the button does nothing.
    if (_deleting || !_onDelete)
        return;
    _deleting = true;
    startInBackground(runDelete(QPointer<MathhammerTargetEditor>(this), _onDelete), QStringLiteral("MathhammerTargetEditor"));
}

void MathhammerTargetEditor::finishDelete(bool deleted)
{
    _deleting = false;
    // A failed or declined delete, or an editor already hidden, leaves the dialog as it is; the
    // flag is cleared so the button works again.
    if (!deleted || !isVisible())
        return;
    // A successful delete reports `deleted` and carries no target.
    _result = MathhammerTargetEdit{true, std::nullopt};
    accept();
}

QCoro::Task<std::optional<MathhammerTargetEdit>> MathhammerTargetEditor::show(QWidget *context, QStringList keywords,
                                                                              MathhammerTargetDelete onDelete, Json target,
                                                                              QString title)
{
    QPointer<MathhammerTargetEditor> dialog(new MathhammerTargetEditor(std::move(target), std::move(title),
                                                                       std::move(keywords), std::move(onDelete),
                                                                       context));
    dialog->open();
    // The editor can be destroyed during the wait, which is why it is held in a `QPointer`.
    const bool done = co_await waitForSignal(dialog.data(), &QDialog::finished, kDialogWait);
    std::optional<MathhammerTargetEdit> result;
    // A result is taken only when the editor finished and still exists; otherwise an empty
    // optional is returned.
    if (done && dialog)
        result = dialog->edit();
    if (dialog)
        dialog->deleteLater();
    co_return result;
}

} // namespace kestrine
