/*
 * Builds the shareable simulation summary card: a matchup line, the weapon profile table, global
 * modifier chips, the target description, headline statistics for one step and the distribution
 * chart. The step is chosen from the target's model count and drives both the statistics and the
 * chart. Sections whose builders return null are skipped together with their spacing. openFor
 * creates a dialog that deletes itself when closed and places it over its context.
 */
#include "calculator/ui/monte_carlo_summary_dialog.h"

#include "calculator/mathhammer_display.h"
#include "calculator/mathhammer_summary.h"
#include "calculator/monte_carlo_chart_data.h"
#include "calculator/ui/monte_carlo_chart.h"

#include "export/ui/shareable_export.h"
#include "rules/engine/profile_key.h"
#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"

#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// A leading marker that some profile names carry. buildWeaponProfiles strips it before display.
const QChar kMultiProfileMarker(0x27A4);

// Positive values get an explicit plus sign, while zero and negatives print as they are. For
// example, 1 gives "+1" and -1 gives "-1".
QString signedText(std::int64_t value)
{
    return value > 0 ? QStringLiteral("+") + QString::number(value) : QString::number(value);
}

// Returns the fallback when the key is missing or its value is not numeric, so a string value
// counts as absent.
std::int64_t intOf(const Json &map, const char *key, std::int64_t fallback = 0)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? jsonToInt64(*it) : fallback;
}

QWidget *labelledRow(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 1, 0, 1);
    // The label takes the stretch, which pushes the bold value to the right edge.
    QLabel *left = MathhammerShareDialog::cardText(label, 13, false, false, row);
    layout->addWidget(left, 1);
    layout->addWidget(MathhammerShareDialog::cardText(value, 13, true, false, row));
    return row;
}

} // namespace

MonteCarloSummaryDialog::MonteCarloSummaryDialog(MathhammerSimulationInputs inputs, MonteCarloResults results,
                                                 QWidget *context)
    : MathhammerShareDialog(context), _inputs(std::move(inputs)), _results(std::move(results))
{
    setProperty("summary", QStringLiteral("simulation"));
    QFrame *card = this->card();
    QVBoxLayout *column = this->column();
    column->addWidget(ShareableExport::buildKestrineLogo(card));
    column->addSpacing(4);
    QLabel *line = cardText(_inputs.attackerTitle + QStringLiteral(" vs ")
                                + jsonString(_inputs.target, "name", QStringLiteral("Target")) + QStringLiteral(" ")
                                + (_inputs.isRanged ? QStringLiteral("(Ranged)") : QStringLiteral("(Melee)")),
                            14, true, true, card);
    line->setObjectName(QStringLiteral("summaryMatchup"));
    line->setMaximumHeight(line->fontMetrics().lineSpacing() * 2 + 4);
    column->addWidget(line);
    const QString step = summaryStep(_inputs.target);
    // Null widgets are skipped together with their spacing, so optional sections leave no gaps.
    const auto block = [column](QWidget *widget) {
        if (!widget)
            return;
        column->addSpacing(12);
        column->addWidget(widget);
    };
    block(cardText(QStringLiteral("Simulation Results"), 17, true, false, card));
    block(buildWeaponProfiles());
    block(buildGlobalModifiers());
    block(buildTargetSection());
    block(buildOverallStats(step));
    block(buildChart(step));
    addAction(QStringLiteral("⇪ Image"), QStringLiteral("Share/Copy Image"), [this] { exportImage(); });
    addCloseAction();
    fitCard();
}

MonteCarloSummaryDialog *MonteCarloSummaryDialog::openFor(const MathhammerSimulationInputs &inputs,
                                                          const MonteCarloResults &results, QWidget *context)
{
    auto *dialog = new MonteCarloSummaryDialog(inputs, results, context);
    // Because the dialog is deleted when closed, the returned pointer must not be kept past that
    // point.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->placeOver(context);
    dialog->open();
    return dialog;
}

QString MonteCarloSummaryDialog::summaryStep(const Json &target)
{
    // A target without a number counts as one model and gives the damage step; two or more models
    // switch to modelsKilled.
    return intOf(target, "number", 1) == 1 ? QStringLiteral("damage") : QStringLiteral("modelsKilled");
}

// Produces one chip text per non-default modifier, in a fixed order. Zero-valued signed modifiers
// and false flags add nothing. For example, hitModifier 1 with cover true gives ["Hit: +1",
// "Cover"].
QStringList MonteCarloSummaryDialog::globalModifierTexts(const Json &modifiers)
{
    QStringList texts;
    const auto flag = [&modifiers](const char *key) { return jsonBool(modifiers, key); };
    const auto signedRow = [&](const char *key, const QString &label) {
        const std::int64_t value = intOf(modifiers, key);
        if (value != 0)
            texts << label + signedText(value);
    };
    signedRow("hitModifier", QStringLiteral("Hit: "));
    signedRow("woundModifier", QStringLiteral("Wound: "));
    signedRow("apModifier", QStringLiteral("AP: "));
    // A damage value of -2 is shown as halving rather than as a signed number.
    if (const std::int64_t damage = intOf(modifiers, "damageModifier"); damage != 0)
        texts << (damage == -2 ? QStringLiteral("Damage: Half") : QStringLiteral("Damage: ") + signedText(damage));
    signedRow("attacksModifier", QStringLiteral("Attacks: "));
    signedRow("skillModifier", QStringLiteral("Skill: "));
    signedRow("strengthModifier", QStringLiteral("Strength: "));
    if (flag("cover"))
        texts << QStringLiteral("Cover");
    // withinRange counts only when it is an integer above zero, so a floating-point value adds no
    // text.
    if (const auto within = modifiers.find("withinRange");
        within != modifiers.end() && within->is_number_integer() && jsonToInt64(*within) > 0)
        texts << QStringLiteral("Within ") + QString::number(jsonToInt64(*within)) + QStringLiteral("\"");
    if (flag("stationary"))
        texts << QStringLiteral("Stationary");
    if (flag("devastatingWounds"))
        texts << QStringLiteral("Devastating Wounds");
    if (flag("lethalHits"))
        texts << QStringLiteral("Lethal Hits");
    if (flag("overwatch"))
        texts << QStringLiteral("Overwatch");
    // An indirectFire value of 1 maps to sighted and 2 maps to unsighted; any other value adds
    // nothing.
    if (intOf(modifiers, "indirectFire") == 1)
        texts << QStringLiteral("Indirect (Sighted)");
    if (intOf(modifiers, "indirectFire") == 2)
        texts << QStringLiteral("Indirect (Unsighted)");
    if (flag("charged"))
        texts << QStringLiteral("Charged");
    if (const std::int64_t level = intOf(modifiers, "hitRerollLevel"); level > 0)
        texts << QStringLiteral("Hit: ") + mathhammer_summary::rerollText(int(level));
    if (const std::int64_t level = intOf(modifiers, "woundRerollLevel"); level > 0)
        texts << QStringLiteral("Wound: ") + mathhammer_summary::rerollText(int(level));
    if (const std::int64_t sustained = intOf(modifiers, "sustainedHits"); sustained > 0)
        texts << QStringLiteral("Sustained Hits ") + QString::number(sustained);
    // Critical thresholds default to 6 and are shown only when changed. For example, 5 gives "Crit
    // Hit: 5+".
    if (const std::int64_t on = intOf(modifiers, "criticalHitOn", 6); on != 6)
        texts << QStringLiteral("Crit Hit: ") + QString::number(on) + QStringLiteral("+");
    if (const std::int64_t on = intOf(modifiers, "criticalWoundOn", 6); on != 6)
        texts << QStringLiteral("Crit Wound: ") + QString::number(on) + QStringLiteral("+");
    return texts;
}

// Prefers an edit stored under "<original key>::<name>" when the profile has an original key, then
// the profile's own characteristic, then "-". Requires parameters to be set and the index to be in
// range.
QString MonteCarloSummaryDialog::characteristicValue(std::size_t index, const QString &name) const
{
    const MonteCarloParameters &parameters = *_inputs.parameters;
    const Profile &profile = parameters.weaponProfiles[index];
    if (const auto original = parameters.originalProfileKeys.constFind(int(index));
        original != parameters.originalProfileKeys.constEnd()) {
        const QString key = *original + QStringLiteral("::") + name;
        if (const auto edit = _inputs.characteristicEdits.constFind(key); edit != _inputs.characteristicEdits.constEnd())
            return *edit;
    }
    for (const Characteristic &c : profile.characteristics) {
        if (c.name == name)
            return c.value;
    }
    return QStringLiteral("-");
}

// A characteristic counts as modified when the profile's own entry is flagged or when an edit
// exists under the original key. Only the first characteristic with the given name is checked for
// the flag.
bool MonteCarloSummaryDialog::isCharacteristicModified(std::size_t index, const QString &name) const
{
    const MonteCarloParameters &parameters = *_inputs.parameters;
    for (const Characteristic &c : parameters.weaponProfiles[index].characteristics) {
        if (c.name == name) {
            if (c.isModified)
                return true;
            break;
        }
    }
    const auto original = parameters.originalProfileKeys.constFind(int(index));
    return original != parameters.originalProfileKeys.constEnd()
           && _inputs.characteristicEdits.contains(*original + QStringLiteral("::") + name);
}

QWidget *MonteCarloSummaryDialog::buildWeaponProfiles()
{
    auto *block = new QWidget(card());
    block->setObjectName(QStringLiteral("summaryWeapons"));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QStringList headings = {QStringLiteral("Name"), QStringLiteral("A"),
                                  _inputs.isRanged ? QStringLiteral("BS") : QStringLiteral("WS"), QStringLiteral("S"),
                                  QStringLiteral("AP"), QStringLiteral("D")};
    const auto addRow = [&](const QStringList &cells, bool header) {
        auto *row = new QWidget(block);
        auto *cellsLayout = new QHBoxLayout(row);
        cellsLayout->setContentsMargins(0, 1, 0, 1);
        cellsLayout->setSpacing(0);
        for (int i = 0; i < cells.size(); ++i) {
            QLabel *cell = cardText(cells[i], header ? 12 : 13, header, header, row);
            cell->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            cellsLayout->addWidget(cell, i == 0 ? 20 : 12);
        }
        layout->addWidget(row);
    };
    // The header row is always added, so with no parameters the block shows only the headings.
    addRow(headings, true);
    if (!_inputs.parameters)
        return block;
    const MonteCarloParameters &parameters = *_inputs.parameters;
    for (std::size_t i = 0; i < parameters.weaponProfiles.size(); ++i) {
        const Profile &profile = parameters.weaponProfiles[i];
        // The count is looked up by the original key when one exists, otherwise by the profile's
        // own key. A count above one appends "(xN)" to the name.
        const QString key = parameters.originalProfileKeys.value(int(i), profileKey(profile));
        const int count = parameters.profileCounts.value(key, 1);
        QString name = profile.name;
        if (name.startsWith(kMultiProfileMarker))
            name = name.mid(1).trimmed();
        if (count > 1)
            name += QStringLiteral(" (x") + QString::number(count) + QStringLiteral(")");
        QStringList cells{name};
        for (int c = 1; c < headings.size(); ++c)
            cells << characteristicValue(i, headings[c])
                         + (isCharacteristicModified(i, headings[c]) ? QStringLiteral("*") : QString());
        addRow(cells, false);
    }
    return block;
}

QWidget *MonteCarloSummaryDialog::buildGlobalModifiers()
{
    // Missing parameters are treated as an empty modifier object, which yields no texts and so no
    // section.
    const QStringList texts = globalModifierTexts(_inputs.parameters ? _inputs.parameters->modifiers : Json::object());
    if (texts.isEmpty())
        return nullptr;
    auto *block = new QWidget(card());
    block->setObjectName(QStringLiteral("summaryModifiers"));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cardText(QStringLiteral("Global Modifiers"), 15, true, false, block));
    auto *chips = new QWidget(block);
    auto *flow = new FlowLayout(chips, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &text : texts)
        flow->addWidget(cardChip(text, chips));
    layout->addWidget(chips);
    return block;
}

QWidget *MonteCarloSummaryDialog::buildTargetSection()
{
    using namespace mathhammer_display;
    const Json &target = _inputs.target;
    auto *block = new QWidget(card());
    block->setObjectName(QStringLiteral("summaryTarget"));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(cardText(QStringLiteral("Target: ") + jsonString(target, "name", QStringLiteral("Target")), 15, true,
                               false, block));
    QStringList items;
    const std::optional<QString> groups = targetGroupsText(target);
    if (target.contains("toughness"))
        items << QStringLiteral("T: ") + targetStat(target, QStringLiteral("toughness"));
    // When group text exists, it replaces the per-model wounds and saves; toughness is always
    // shown.
    if (!groups) {
        if (target.contains("wounds"))
            items << QStringLiteral("W: ") + targetStat(target, QStringLiteral("wounds"));
        if (target.contains("save"))
            items << QStringLiteral("Sv: ") + targetStat(target, QStringLiteral("save"));
        if (target.contains("invul"))
            items << QStringLiteral("Inv: ") + targetStat(target, QStringLiteral("invul"));
    }
    // The model count is shown only when it is above one.
    if (const std::int64_t number = intOf(target, "number", 1); number > 1)
        items << QString::number(number) + QStringLiteral(" models");
    layout->addWidget(cardText(items.join(QStringLiteral(", ")), 13, false, false, block));
    if (groups)
        layout->addWidget(cardText(*groups, 12, false, true, block));
    const QStringList parts = targetModifierParts(target);
    if (!parts.isEmpty()) {
        auto *chips = new QWidget(block);
        auto *flow = new FlowLayout(chips, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QString &part : parts)
            flow->addWidget(cardChip(part, chips));
        layout->addWidget(chips);
    }
    return block;
}

QWidget *MonteCarloSummaryDialog::buildOverallStats(const QString &step)
{
    auto *block = new QWidget(card());
    block->setObjectName(QStringLiteral("summaryStatistics"));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(cardText(step == u"damage" ? QStringLiteral("Damage") : QStringLiteral("Models Killed"), 15, true,
                               false, block));
    const MonteCarloStatistics stats = _results.getStatisticsForStep(step);
    // Any statistic missing from the results defaults to 0.
    const double median = stats.value(QStringLiteral("median"), 0.0);
    const QString medianText = MonteCarloViewRules::medianText(step, median);
    layout->addWidget(labelledRow(QStringLiteral("Mean"), QString::number(stats.value(QStringLiteral("mean"), 0.0), 'f', 2), block));
    layout->addWidget(labelledRow(QStringLiteral("Median"), medianText, block));
    layout->addWidget(labelledRow(QStringLiteral("Mode"), QString::number(stats.value(QStringLiteral("mode"), 0.0), 'f', 2), block));
    layout->addWidget(labelledRow(QStringLiteral("Std Dev"), QString::number(stats.value(QStringLiteral("stdDev"), 0.0), 'f', 2), block));
    // This uses the same step's distribution as the chart, so the chance and the median describe
    // the same quantity.
    const double chance = MonteCarloViewRules::chanceAtOrAboveMedian(_results.getDistributionForStep(step), median);
    layout->addWidget(labelledRow(QStringLiteral("Chance ≥ Median (") + medianText + QStringLiteral(" ")
                                      + MonteCarloViewRules::stepLabel(step) + QStringLiteral(")"),
                                  QString::number(chance, 'f', 1) + QStringLiteral("%"), block));
    layout->addWidget(labelledRow(QStringLiteral("Chance to Kill"),
                                  QString::number(_results.killProbability * 100, 'f', 1) + QStringLiteral("%"), block));
    for (const MonteCarloGroupResult &group : _results.groupResults) {
        // Non-character groups, and character groups with more than one model, get a kills line.
        // Characters also get a wipe chance, so a lone character shows only that chance line.
        if (!(group.character && group.models == 1))
            layout->addWidget(labelledRow(group.name + QStringLiteral(" killed"),
                                          QString::number(group.meanKills, 'f', 2) + QStringLiteral(" of ")
                                              + QString::number(group.models),
                                          block));
        if (group.character)
            layout->addWidget(labelledRow(QStringLiteral("Chance to Kill ") + group.name,
                                          QString::number(group.wipeProbability * 100, 'f', 1) + QStringLiteral("%"), block));
    }
    return block;
}

QWidget *MonteCarloSummaryDialog::buildChart(const QString &step)
{
    // There is no chart section when the view rules return no chart data for the distribution.
    const std::optional<MonteCarloChartData> data = MonteCarloViewRules::chartData(_results.getDistributionForStep(step));
    if (!data)
        return nullptr;
    auto *block = new QWidget(card());
    block->setObjectName(QStringLiteral("summaryChart"));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *captions = new QHBoxLayout;
    captions->addWidget(cardText(QStringLiteral("Cumulative %"), 9, false, true, block));
    captions->addStretch(1);
    captions->addWidget(cardText(QStringLiteral("Distribution %"), 9, false, true, block));
    layout->addLayout(captions);
    auto *view = new QChartView(makeMonteCarloChart(*data), block);
    view->setRenderHint(QPainter::Antialiasing);
    view->setInteractive(false);
    // The fixed height keeps the card's layout stable, because the chart has no natural height of
    // its own.
    view->setFixedHeight(250);
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    layout->addWidget(view);
    return block;
}

} // namespace kestrine
