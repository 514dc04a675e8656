/*
 * Two dialogs for editing the extra keywords on one weapon profile. WeaponKeywordsDialog shows the
 * keywords the model has added to the profile as removable chips, and offers chips for keywords
 * that fit the weapon's ranged or melee kind. Choosing a keyword that needs no value and no target
 * filter adds it at once; otherwise a WeaponKeywordPrompt opens. The prompt builds combo boxes
 * from the spec's valueType and allowsTargetFilter, and on Add asks the spec to format the final
 * keyword string. Every add or remove goes through the model, and refresh then rebuilds the added
 * section from the model's state.
 */
#include "calculator/ui/mathhammer_keyword_dialogs.h"

#include "calculator/mathhammer_screen_model.h"
#include "calculator/mathhammer_weapon_names.h"
#include "calculator/ui/calculator_style.h"

#include "rules/engine/profile_key.h"
#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

using calculator_style::css;

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent, bool bold = false)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (bold)
        label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return label;
}

// Selects the item whose data equals current. When none matches, findData's -1 is raised to 0, so
// the first item is chosen.
QComboBox *choices(const std::vector<std::pair<QVariant, QString>> &options, const QVariant &current, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    for (const auto &[value, text] : options)
        box->addItem(text, value);
    box->setCurrentIndex(std::max(0, box->findData(current)));
    return box;
}

void addField(QVBoxLayout *layout, const QString &label, QWidget *field, QWidget *parent)
{
    layout->addWidget(plainLabel(label, parent));
    layout->addWidget(field);
}

QString chipStyle(bool highlighted)
{
    // Highlighted chips use the stratagem colour for their fill; all chips share the border and
    // text colours.
    return QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px; color: %3; "
                          "padding: 3px 10px; }")
        .arg(css(highlighted ? AppColors::eitherPlayerStratagem() : AppColors::secondaryCardBackground()),
             css(AppColors::secondaryCardBorder()), css(AppColors::primaryText()));
}

} // namespace

bool isWeaponRanged(const Profile &profile)
{
    // A profile counts as ranged only if it has a Range characteristic that is not "Melee"; a
    // profile with no Range counts as melee.
    return std::any_of(profile.characteristics.begin(), profile.characteristics.end(),
                       [](const Characteristic &c) { return c.name == u"Range" && c.value != u"Melee"; });
}

WeaponKeywordPrompt::WeaponKeywordPrompt(WeaponKeywordSpec spec, QWidget *parent) : QDialog(parent), _spec(std::move(spec))
{
    using V = WeaponKeywordValueType;
    setObjectName(QStringLiteral("keywordPrompt"));
    setWindowTitle(_spec.name);
    setMinimumWidth(340);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(_spec.name, this, true));
    // The anti keyword is chosen from the unit keywords and defaults to the first of them.
    if (_spec.valueType == V::antiThreshold) {
        std::vector<std::pair<QVariant, QString>> keywords;
        for (const QString &keyword : MathhammerKeywords::unitKeywords())
            keywords.emplace_back(keyword, keyword);
        _anti = choices(keywords, MathhammerKeywords::unitKeywords().value(0), this);
        _anti->setObjectName(QStringLiteral("antiKeyword"));
        addField(layout, QStringLiteral("Keyword"), _anti, this);
    }
    if (_spec.valueType == V::stageCount) {
        // Defaults to data 1, "Hit".
        _stage = choices({{1, QStringLiteral("Hit")}, {2, QStringLiteral("Wound")}, {3, QStringLiteral("Hit & Wound")},
                          {4, QStringLiteral("Hit or Wound")}},
                         1, this);
        _stage->setObjectName(QStringLiteral("keywordStage"));
        addField(layout, QStringLiteral("Applies to"), _stage, this);
    }
    // Every value type except none gets a value combo, with its label and range set by the type.
    if (_spec.valueType != V::none) {
        std::vector<std::pair<QVariant, QString>> values;
        QString label;
        switch (_spec.valueType) {
        case V::antiThreshold:
            label = QStringLiteral("Critically wounds on");
            // Thresholds run from 2+ to 6+.
            for (int v = 2; v <= 6; ++v)
                values.emplace_back(v, QString::number(v) + QStringLiteral("+"));
            break;
        case V::rerollLevel:
            label = QStringLiteral("Reroll");
            values = {{1, QStringLiteral("Reroll 1s")}, {2, QStringLiteral("Reroll 1s & 2s")},
                      {3, QStringLiteral("Full Rerolls")}, {4, QStringLiteral("Fish for Crits")}};
            break;
        case V::stageCount:
            label = QStringLiteral("How many");
            for (int v = 1; v <= 6; ++v)
                values.emplace_back(v, QStringLiteral("x") + QString::number(v));
            break;
        default:
            label = QStringLiteral("Value");
            for (int v = 1; v <= 6; ++v)
                values.emplace_back(v, QString::number(v));
            break;
        }
        // Anti thresholds default to 4+; every other type defaults to data 1, such as "Reroll 1s"
        // or "x1".
        _value = choices(values, _spec.valueType == V::antiThreshold ? 4 : 1, this);
        _value->setObjectName(QStringLiteral("keywordValue"));
        addField(layout, label, _value, this);
    }
    // Restriction 0 applies the keyword to any target, 1 only to tagged targets and 2 to all but
    // them. The tag chips toggle membership in _tags.
    if (_spec.allowsTargetFilter) {
        _restriction = choices({{0, QStringLiteral("Any target")}, {1, QStringLiteral("Only targets with")},
                                {2, QStringLiteral("All targets except")}},
                               0, this);
        _restriction->setObjectName(QStringLiteral("keywordRestriction"));
        addField(layout, QStringLiteral("Applies against"), _restriction, this);
        _tagBox = new QWidget(this);
        auto *flow = new FlowLayout(_tagBox, 4);
        for (const QString &tag : MathhammerKeywords::unitKeywords()) {
            auto *chip = new QPushButton(tag, _tagBox);
            chip->setObjectName(QStringLiteral("tagChip"));
            chip->setProperty("tag", tag);
            connect(chip, &QPushButton::clicked, this, [this, tag] { toggleTag(tag); });
            flow->addWidget(chip);
        }
        layout->addWidget(_tagBox);
        // Re-evaluated on each change of restriction, to show or hide the tags and update the Add
        // button.
        connect(_restriction, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelKeyword"));
    _add = new QPushButton(QStringLiteral("Add"), this);
    _add->setObjectName(QStringLiteral("addKeyword"));
    _add->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(_add);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_add, &QPushButton::clicked, this, [this] {
        // A combo that was not built gives an empty optional. Tags are passed only when the
        // restriction is not 0, and the exclusion flag is set only for 2: restriction 2 with tags
        // {X} calls format(..., {X}, true).
        const int restriction = _restriction ? _restriction->currentData().toInt() : 0;
        const std::optional<int> value = _value ? std::optional<int>(_value->currentData().toInt()) : std::nullopt;
        const std::optional<QString> anti = _anti ? std::optional<QString>(_anti->currentData().toString()) : std::nullopt;
        const std::optional<int> stage = _stage ? std::optional<int>(_stage->currentData().toInt()) : std::nullopt;
        _keyword = _spec.format(value, anti, stage, restriction != 0 ? _tags : QStringList(), restriction == 2);
        accept();
    });
    // Sets the initial chip styles, tag visibility and Add state.
    refresh();
}

void WeaponKeywordPrompt::toggleTag(const QString &tag)
{
    // removeOne returns false when the tag is absent, so the tag is appended instead; tags stay in
    // click order.
    if (!_tags.removeOne(tag))
        _tags.append(tag);
    refresh();
}

void WeaponKeywordPrompt::refresh()
{
    const int restriction = _restriction ? _restriction->currentData().toInt() : 0;
    if (_tagBox) {
        // Tags are shown only while a restriction is chosen, and each chip is highlighted if its
        // tag is selected.
        _tagBox->setVisible(restriction != 0);
        for (QPushButton *chip : _tagBox->findChildren<QPushButton *>(QStringLiteral("tagChip")))
            chip->setStyleSheet(chipStyle(_tags.contains(chip->property("tag").toString())));
    }
    // Add stays disabled while a restriction asks for tags and none are chosen.
    _add->setEnabled(restriction == 0 || !_tags.isEmpty());
}

QString WeaponKeywordsDialog::chipLabel(const WeaponKeywordSpec &spec)
{
    switch (spec.valueType) {
    case WeaponKeywordValueType::count:
        // Count keywords show the name with an " N" placeholder; anti keywords show a generic
        // label instead of their own name.
        return spec.name + QStringLiteral(" N");
    case WeaponKeywordValueType::antiThreshold:
        return QStringLiteral("Anti-X N+");
    default:
        return spec.name;
    }
}

WeaponKeywordsDialog::WeaponKeywordsDialog(MathhammerScreenModel &model, ProfilePtr profile, QWidget *parent)
    : QDialog(parent), _model(&model), _profile(std::move(profile)), _added(new QWidget(this))
{
    setObjectName(QStringLiteral("weaponKeywordsDialog"));
    setWindowTitle(QStringLiteral("Weapon Keywords"));
    setMinimumWidth(380);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(QStringLiteral("Weapon Keywords"), this, true));
    // The subtitle's count comes from the model's current firing computation.
    QLabel *subtitle = plainLabel(weapon_names::displayName(*_profile, model.countFor(*_profile, model.computeFiring()), false), this);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(css(AppColors::secondaryText())));
    layout->addWidget(subtitle);
    // The layout for the added section is created once here; refresh empties and refills it.
    new QVBoxLayout(_added);
    _added->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_added);
    layout->addWidget(plainLabel(QStringLiteral("Add a keyword"), this, true));
    auto *offered = new QWidget(this);
    auto *flow = new FlowLayout(offered, 4);
    // The offered keywords depend on whether the weapon is ranged.
    for (const WeaponKeywordSpec &spec : MathhammerKeywords::weaponKeywordsFor(isWeaponRanged(*_profile))) {
        auto *chip = new QPushButton(chipLabel(spec), offered);
        chip->setObjectName(QStringLiteral("offeredKeyword"));
        chip->setProperty("keyword", spec.name);
        chip->setStyleSheet(chipStyle(false));
        connect(chip, &QPushButton::clicked, this, [this, spec] { choose(spec); });
        flow->addWidget(chip);
    }
    layout->addWidget(offered);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("keywordsDone"));
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(done, 0, Qt::AlignRight);
    refresh();
}

void WeaponKeywordsDialog::choose(const WeaponKeywordSpec &spec)
{
    // A keyword with no value and no target filter needs no prompt, so it is added straight away.
    if (spec.valueType == WeaponKeywordValueType::none && !spec.allowsTargetFilter) {
        add(spec.format());
        return;
    }
    auto *prompt = new WeaponKeywordPrompt(spec, this);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<WeaponKeywordsDialog> self(this);
    // Only Add accepts the prompt, since Cancel rejects it. The QPointer and the keyword check
    // keep a missing dialog or an empty keyword from being added.
    connect(prompt, &QDialog::accepted, this, [self, prompt] {
        if (self && prompt->keyword())
            self->add(*prompt->keyword());
    });
    prompt->open();
}

void WeaponKeywordsDialog::add(const QString &keyword)
{
    // Ignored once the model is gone or disposed.
    if (!_model || _model->isDisposed())
        return;
    _model->addKeyword(*_profile, keyword);
    refresh();
}

void WeaponKeywordsDialog::refresh()
{
    QLayout *layout = _added->layout();
    // Old widgets are deleted later rather than at once, because refresh runs from inside a
    // removal chip's clicked handler, and that chip is among them.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget())
            old->deleteLater();
        delete item;
    }
    // Added keywords are looked up by the profile's key; with no model the list is empty.
    const QStringList added = _model ? _model->addedKeywords().value(profileKey(*_profile)) : QStringList();
    // The whole section, including its "Added" heading, is hidden when there are no added
    // keywords.
    _added->setVisible(!added.isEmpty());
    if (added.isEmpty())
        return;
    layout->addWidget(plainLabel(QStringLiteral("Added"), _added, true));
    auto *chips = new QWidget(_added);
    auto *flow = new FlowLayout(chips, 4);
    for (const QString &keyword : added) {
        auto *chip = new QPushButton(keyword + QStringLiteral("  ✕"), chips);
        chip->setObjectName(QStringLiteral("addedKeywordChip"));
        chip->setProperty("keyword", keyword);
        chip->setStyleSheet(chipStyle(true));
        connect(chip, &QPushButton::clicked, this, [this, keyword] {
            if (!_model || _model->isDisposed())
                return;
            // Removes that one keyword from the model, then rebuilds the chips.
            _model->removeKeyword(*_profile, keyword);
            refresh();
        });
        flow->addWidget(chip);
    }
    layout->addWidget(chips);
    auto *line = new QFrame(_added);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
}

void openWeaponKeywordsDialog(MathhammerScreenModel &model, const ProfilePtr &profile, QWidget *window)
{
    // Opened without blocking; the dialog deletes itself on close.
    auto *dialog = new WeaponKeywordsDialog(model, profile, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace kestrine
