/*
 * Shows one Monte Carlo simulation as a panel: a header with back and share buttons over a body
 * that is swapped between a loading spinner, an error message and the results. run() bumps a
 * generation counter, marks the view as loading, awaits the simulation runner and applies the
 * results only if no newer run has started since. rebuild() replaces the body. Results are shown
 * as step chips, a target card, an optional overall card, and statistics plus a distribution chart
 * for all weapons and for each weapon. The layout switches between side-by-side and stacked
 * depending on available width, and resizeEvent rebuilds the body when that choice flips.
 */
#include "calculator/ui/monte_carlo_view.h"

#include "calculator/mathhammer_display.h"
#include "calculator/monte_carlo_chart_data.h"
#include "calculator/ui/calculator_style.h"
#include "calculator/ui/monte_carlo_chart.h"
#include "calculator/ui/monte_carlo_summary_dialog.h"

#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/logging_service.h"
#include "uikit/app_colors.h"
#include "uikit/busy_spinner.h"
#include "uikit/flow_layout.h"
#include "uikit/layout_utils.h"

#include <QBarSet>
#include <QBarSeries>
#include <QChart>
#include <QChartView>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

namespace kestrine {

using calculator_style::css;

namespace {

// Order of the step chips. Each entry doubles as the key stored in a chip's "step" property and
// passed to the results lookups.
const QStringList kSteps = {QStringLiteral("attacks"), QStringLiteral("hits"), QStringLiteral("wounds"),
                            QStringLiteral("failedSaves"), QStringLiteral("damage"), QStringLiteral("modelsKilled")};

// Builds a label styled only through its stylesheet: colour, pixel size and bold or normal weight,
// with a transparent background so it blends into whichever card holds it.
QLabel *plain(const QString &text, int size, bool bold, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps names taken from the target data from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
                             .arg(css(color))
                             .arg(size)
                             .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal")));
    return label;
}

// Rounded, bordered card. Its stylesheet uses the object name as an ID selector, so the rule
// styles only widgets carrying that name and leaves child labels to their own styles.
QWidget *cardBox(const QString &name, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    // A plain QWidget paints its stylesheet background and border only with this attribute set.
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                           .arg(name, css(AppColors::secondaryCardBackground()), css(AppColors::secondaryCardBorder())));
    return box;
}

// Label/value row: the left text takes the stretch and wraps, while the bold right value keeps its
// natural width at the end.
QWidget *row(const QString &left, const QString &right, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel *l = plain(left, 13, false, AppColors::primaryText(), box);
    l->setWordWrap(true);
    layout->addWidget(l, 1);
    layout->addWidget(plain(right, 13, true, AppColors::primaryText(), box));
    return box;
}

// LoggingService::debug takes a callable that yields the text, so the already-built string is
// captured and returned.
void logDebug(const QString &text)
{
    LoggingService::debug([text] { return text; });
}

// A chart that draws a tracking line and one label per series at the clicked value.
class TrackingChartView final : public QChartView
{
public:
    // Keeps its own copy of the chart data so clicks can be matched to points without reaching
    // back into the view.
    TrackingChartView(QChart *chart, MonteCarloChartData data, QString stepLabel, QWidget *parent)
        : QChartView(chart, parent), _data(std::move(data)), _stepLabel(std::move(stepLabel))
    {
        setRenderHint(QPainter::Antialiasing);
    }

protected:
    // Maps the click into data coordinates using the first series' axes and picks the point whose
    // value is closest to that x. Ties keep the earlier point because the comparison is strict.
    // For points 0, 1 and 2, a click mapped to x = 1.4 selects 1.
    void mousePressEvent(QMouseEvent *event) override
    {
        QChart *c = chart();
        const QPointF value = c->mapToValue(event->position(), c->series().value(0));
        const MonteCarloChartPoint *nearest = nullptr;
        for (const MonteCarloChartPoint &point : _data.points) {
            if (!nearest || std::abs(point.value - value.x()) < std::abs(nearest->value - value.x()))
                nearest = &point;
        }
        if (!nearest)
            return;
        // Only one tracking line and label exist at a time. On the first click both pointers are
        // null, and deleting null does nothing.
        delete _line;
        delete _labels;
        const QRectF area = c->plotArea();
        // Maps the chosen value back to a pixel x, so the line snaps to the bar rather than to the
        // exact click position.
        const double x = c->mapToPosition(QPointF(nearest->value, 0), c->series().value(0)).x();
        _line = new QGraphicsLineItem(x, area.top(), x, area.bottom(), c);
        _line->setPen(QPen(AppColors::primaryText(), 1, Qt::DashLine));
        // The step label and value appear twice so that each of the two readouts, distribution and
        // cumulative, carries its own heading.
        const QString text = _stepLabel + QStringLiteral(": ") + QString::number(nearest->value, 'f', 0)
                             + QStringLiteral("\nDistribution: ") + QString::number(nearest->percent, 'f', 1)
                             + QStringLiteral("%\n") + _stepLabel + QStringLiteral(": ")
                             + QString::number(nearest->value, 'f', 0) + QStringLiteral("\nCumulative: ")
                             + QString::number(nearest->cumulative, 'f', 1) + QStringLiteral("%");
        _labels = new QGraphicsSimpleTextItem(text, c);
        _labels->setBrush(AppColors::primaryText());
        // Caps the label's left edge at 140 px before the plot's right edge so the text stays
        // inside the plot. With the plot's right edge at 500 and x = 450, the label starts at 360
        // instead of 456.
        _labels->setPos(std::min(x + 6, area.right() - 140), area.top() + 4);
        // Passes the event on so the base view's own press handling still runs.
        QChartView::mousePressEvent(event);
    }

private:
    MonteCarloChartData _data;
    QString _stepLabel;
    // Both items are parented to the chart and stay null until the first click.
    QGraphicsLineItem *_line = nullptr;
    QGraphicsSimpleTextItem *_labels = nullptr;
};

} // namespace

// The header is added first, so it always sits at layout index 0, and each body is appended after
// it. The initial rebuild gives the body a slot before run() switches it to the loading state.
MonteCarloView::MonteCarloView(MathhammerSimulationInputs inputs, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), _inputs(std::move(inputs)), _onClose(std::move(onClose)),
      _runner(std::make_unique<MonteCarloSimulationRunner>())
{
    setObjectName(QStringLiteral("monteCarloView"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(calculator_style::card(objectName(), AppColors::cardBackground(), AppColors::cardBorder()));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(12, 10, 12, 12);
    _layout->setSpacing(10);
    _layout->addWidget(buildHeader());
    rebuild();
    // The run coroutine is handed to startInBackground, so the constructor returns without waiting
    // for the simulation.
    startInBackground(run(), QStringLiteral("MonteCarloView"));
}

MonteCarloView::~MonteCarloView() = default;

void MonteCarloView::setInputs(MathhammerSimulationInputs inputs)
{
    // Whether to rerun is decided before _inputs is overwritten, because the rule compares the old
    // inputs against the new ones.
    const bool rerun = MonteCarloViewRules::startsRun(_inputs, inputs);
    _inputs = std::move(inputs);
    // Index 0 is the header, as set up by the constructor. It is rebuilt on every change because
    // its title depends on the inputs, while the body stays unless a rerun starts.
    if (QLayoutItem *item = _layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // buildHeader reassigns _share. The old button went away with the deleted header widget.
    _layout->insertWidget(0, buildHeader());
    if (rerun)
        startInBackground(run(), QStringLiteral("MonteCarloView"));
}

bool MonteCarloView::compact() const
{
    // Uses the larger of the view's own width and its parent's width minus 32. With a view of 500
    // and a parent of 700, available is 668, and that is what gets tested against the 600
    // threshold.
    const int available = std::max(width(), parentWidget() ? parentWidget()->width() - 32 : 0);
    return !hasWideRoom(available, 600);
}

void MonteCarloView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the compact choice differs from the one used for the current body, and
    // only while results are shown, so ordinary resizes cost nothing.
    if (_results && !_loading && compact() != _builtCompact)
        rebuild();
}

void MonteCarloView::selectStep(const QString &step)
{
    // Clicking the chip that is already selected does not rebuild.
    if (step == _step)
        return;
    _step = step;
    rebuild();
}

// Each call claims a new generation, so a slower earlier run that finishes later is ignored. The
// QPointer detects whether the view was destroyed while the coroutine was suspended.
QCoro::Task<> MonteCarloView::run()
{
    QPointer<MonteCarloView> self(this);
    const int generation = ++_generation;
    ++_runsStarted;
    _loading = true;
    rebuild();
    // Without parameters the coroutine returns right after showing the loading body.
    if (!_inputs.parameters)
        co_return;
    MonteCarloParameters parameters = *_inputs.parameters;
    // Works on a copy, so the stored inputs stay unchanged while the runner learns whether the
    // attack is ranged.
    parameters.modifiers["isRanged"] = _inputs.isRanged;
    try {
        auto task = _runner->run(std::move(parameters));
        std::optional<MonteCarloResults> results = co_await std::move(task);
        // A missing result, a destroyed view or a newer generation leaves the view's state
        // untouched.
        if (!self || !results || generation != self->_generation)
            co_return;
        self->_results = std::move(results);
        self->_loading = false;
        self->rebuild();
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        LoggingService::error(QStringLiteral("Monte Carlo simulation error: ") + text);
        if (!self || generation != self->_generation)
            co_return;
        self->_loading = false;
        self->rebuild();
        MessageBar bar;
        bar.message = QStringLiteral("Error running simulation: ") + text;
        bar.style = MessageBar::Style::Error;
        AppSnackbar::present(bar);
    }
}

QWidget *MonteCarloView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *back = new QToolButton(header);
    back->setObjectName(QStringLiteral("backToResults"));
    back->setText(QStringLiteral("←"));
    back->setToolTip(QStringLiteral("Back to results"));
    back->setAutoRaise(true);
    back->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; border: none; }").arg(css(AppColors::primaryText())));
    // The lambda uses this as the connection context, so the connection ends when the view is
    // destroyed, and it does nothing when no close callback was given.
    connect(back, &QToolButton::clicked, this, [this] {
        if (_onClose)
            _onClose();
    });
    layout->addWidget(back);
    const QString name = jsonString(_inputs.target, "name", QStringLiteral("Target"));
    QLabel *title = plain(QStringLiteral("Simulation: ") + _inputs.attackerTitle + QStringLiteral(" vs ") + name
                              + (_inputs.isRanged ? QStringLiteral(" (Ranged)") : QStringLiteral(" (Melee)")),
                          16, true, AppColors::primaryText(), header);
    title->setObjectName(QStringLiteral("simulationTitle"));
    title->setWordWrap(true);
    layout->addWidget(title, 1);
    _share = new QToolButton(header);
    _share->setObjectName(QStringLiteral("simulationShare"));
    _share->setText(QStringLiteral("⇪"));
    _share->setToolTip(QStringLiteral("Share"));
    _share->setAccessibleName(QStringLiteral("Share"));
    _share->setAutoRaise(true);
    _share->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; border: none; }"
                                         "QToolButton:disabled { color: %2; }")
                              .arg(css(AppColors::primaryText()), css(AppColors::secondaryTextWithOpacity30())));
    // Sharing needs finished results. It stays disabled while loading or after a failed run.
    _share->setEnabled(_results && !_loading);
    connect(_share, &QToolButton::clicked, this, &MonteCarloView::showExportSummaryDialog);
    layout->addWidget(_share);
    return header;
}

void MonteCarloView::rebuild()
{
    // The old body is hidden and deleted later rather than at once, because a rebuild can be
    // triggered by a step chip's click signal from inside that very body.
    if (_body) {
        _layout->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
    }
    // Three states: loading shows a spinner, no results after loading shows the error text,
    // otherwise the full results are shown.
    if (_loading) {
        _body = new QWidget(this);
        _body->setObjectName(QStringLiteral("simulationLoading"));
        _body->setMinimumHeight(600);
        auto *center = new QVBoxLayout(_body);
        center->addStretch(1);
        center->addWidget(new BusySpinner(36, _body), 0, Qt::AlignCenter);
        center->addWidget(plain(QStringLiteral("Running simulation..."), 14, false, AppColors::primaryText(), _body), 0,
                          Qt::AlignCenter);
        center->addStretch(1);
    } else if (!_results) {
        _body = plain(QStringLiteral("Error loading simulation results"), 14, false, AppColors::errorText(), this);
        _body->setObjectName(QStringLiteral("simulationError"));
    } else {
        _body = buildResults();
    }
    _layout->addWidget(_body);
    // Keeps the share button in step with the body, using the same condition as buildHeader.
    if (_share)
        _share->setEnabled(_results && !_loading);
}

void MonteCarloView::showExportSummaryDialog()
{
    // Repeats the enable condition, so a stale click cannot open the dialog without results.
    if (_results && !_loading)
        MonteCarloSummaryDialog::openFor(_inputs, *_results, this);
}

QWidget *MonteCarloView::buildResults()
{
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("simulationResults"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const bool compact = this->compact();
    // Records which layout this body used, so resizeEvent can tell when the compact choice has
    // flipped.
    _builtCompact = compact;

    auto *chips = new QWidget(body);
    auto *flow = new FlowLayout(chips, 6);
    for (const QString &step : kSteps) {
        auto *chip = new QPushButton(MonteCarloViewRules::stepLabel(step), chips);
        chip->setObjectName(QStringLiteral("stepChip"));
        // Stores the step key on the chip, and the click lambda captures the same key to call
        // selectStep.
        chip->setProperty("step", step);
        const bool selected = step == _step;
        chip->setStyleSheet(calculator_style::pill(selected ? AppColors::accentColor() : AppColors::secondaryCardBackground(),
                                                   selected ? AppColors::accentColor() : AppColors::secondaryCardBorder(),
                                                   selected ? QColor(Qt::white) : AppColors::primaryText(), selected));
        connect(chip, &QPushButton::clicked, this, [this, step] { selectStep(step); });
        flow->addWidget(chip);
    }
    layout->addWidget(chips);

    const bool overall = MonteCarloViewRules::hasOverallBlock(_step);
    auto *cards = new QWidget(body);
    // Compact stacks the target and overall cards vertically. Otherwise they sit side by side,
    // with minimum widths and a trailing stretch.
    QBoxLayout *cardsLayout = compact ? static_cast<QBoxLayout *>(new QVBoxLayout(cards))
                                      : static_cast<QBoxLayout *>(new QHBoxLayout(cards));
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    // The card is created with the view as parent and then moved into the cards row.
    QWidget *target = targetCard();
    target->setParent(cards);
    target->setMaximumWidth(400);
    if (!compact)
        target->setMinimumWidth(260);
    cardsLayout->addWidget(target, 1);
    // The overall card, the "All Weapons" heading, and its statistics and chart appear only for
    // steps that hasOverallBlock allows.
    if (overall) {
        QWidget *summary = overallCard();
        summary->setParent(cards);
        summary->setMaximumWidth(400);
        if (!compact)
            summary->setMinimumWidth(300);
        cardsLayout->addWidget(summary, 1);
    }
    cardsLayout->addStretch(1);
    layout->addWidget(cards);

    const MonteCarloResults &results = *_results;
    if (overall) {
        QLabel *heading = plain(QStringLiteral("All Weapons"), 15, true, AppColors::primaryText(), body);
        heading->setObjectName(QStringLiteral("allWeaponsHeading"));
        layout->addWidget(heading);
        layout->addWidget(statistics(results.getStatisticsForStep(_step), compact));
        layout->addWidget(chart(results.getDistributionForStep(_step), MonteCarloViewRules::stepLabel(_step)));
    }
    // Weapons follow the order of weaponKeys. The heading falls back to the key when no display
    // name is stored.
    for (const QString &key : results.weaponKeys) {
        QLabel *heading = plain(results.weaponNames.value(key, key), 15, true, AppColors::primaryText(), body);
        heading->setObjectName(QStringLiteral("weaponHeading"));
        layout->addWidget(heading);
        layout->addWidget(statistics(results.getWeaponStatisticsForStep(key, _step), compact));
        layout->addWidget(chart(results.getWeaponDistributionForStep(key, _step), MonteCarloViewRules::stepLabel(_step)));
    }
    return body;
}

QWidget *MonteCarloView::targetCard()
{
    using namespace mathhammer_display;
    const Json &target = _inputs.target;
    QWidget *card = cardBox(QStringLiteral("simulationTargetCard"), this);
    auto *layout = new QVBoxLayout(card);
    layout->addWidget(plain(QStringLiteral("Target"), 11, false, AppColors::secondaryText(), card));
    layout->addWidget(plain(jsonString(target, "name", QStringLiteral("Target")), 15, true, AppColors::primaryText(), card));
    QStringList items;
    if (target.contains("toughness"))
        items.append(QStringLiteral("T: ") + targetStat(target, QStringLiteral("toughness")));
    // When group text is available, it replaces the W, Sv and Inv items and is shown as separate
    // lines below the stats.
    const std::optional<QString> groups = targetGroupsText(target, QStringLiteral("\n"));
    if (!groups) {
        if (target.contains("wounds"))
            items.append(QStringLiteral("W: ") + targetStat(target, QStringLiteral("wounds")));
        if (target.contains("save"))
            items.append(QStringLiteral("Sv: ") + targetStat(target, QStringLiteral("save")));
        if (target.contains("invul"))
            items.append(QStringLiteral("Inv: ") + targetStat(target, QStringLiteral("invul")));
    }
    // A model count is shown only when "number" is numeric and greater than 1.
    if (const auto number = target.find("number"); number != target.end() && number->is_number() && jsonToInt64(*number) > 1)
        items.append(QString::number(jsonToInt64(*number)) + QStringLiteral(" models"));
    QLabel *stats = plain(items.join(QStringLiteral(", ")), 13, false, AppColors::primaryText(), card);
    stats->setWordWrap(true);
    layout->addWidget(stats);
    if (groups) {
        QLabel *lines = plain(*groups, 12, false, AppColors::secondaryText(), card);
        lines->setWordWrap(true);
        layout->addWidget(lines);
    }
    const QStringList parts = targetModifierParts(target);
    if (!parts.isEmpty()) {
        auto *chips = new QWidget(card);
        auto *flow = new FlowLayout(chips, 4);
        for (const QString &part : parts) {
            QLabel *chip = plain(part, 11, false, AppColors::primaryText(), chips);
            // Appends to the stylesheet set by plain, so colour and font size are kept and the
            // chip background is added.
            chip->setStyleSheet(chip->styleSheet() + QStringLiteral("background: %1; border-radius: 6px; padding: 2px 6px;")
                                                         .arg(css(AppColors::chipBackground())));
            flow->addWidget(chip);
        }
        layout->addWidget(chips);
    }
    return card;
}

QWidget *MonteCarloView::overallCard()
{
    const MonteCarloResults &results = *_results;
    QWidget *card = cardBox(QStringLiteral("overallResultsCard"), this);
    auto *layout = new QVBoxLayout(card);
    layout->addWidget(plain(QStringLiteral("Overall Results"), 11, false, AppColors::secondaryText(), card));
    layout->addWidget(plain(QStringLiteral("All Weapons"), 15, true, AppColors::primaryText(), card));
    // The median comes from the step's statistics and defaults to 0 when absent.
    // chanceAtOrAboveMedian derives the percentage from the raw distribution.
    const double median = results.getStatisticsForStep(_step).value(QStringLiteral("median"), 0.0);
    const std::vector<int> distribution = results.getDistributionForStep(_step);
    const double chance = MonteCarloViewRules::chanceAtOrAboveMedian(distribution, median);
    layout->addWidget(row(QStringLiteral("Chance ≥ Median (") + MonteCarloViewRules::medianText(_step, median)
                              + QStringLiteral(" ") + MonteCarloViewRules::stepLabel(_step) + QStringLiteral(")"),
                          QString::number(chance, 'f', 1) + QStringLiteral("%"), card));
    layout->addWidget(row(QStringLiteral("Chance to Kill Target"),
                          QString::number(results.killProbability * 100, 'f', 1) + QStringLiteral("%"), card));
    for (const MonteCarloGroupResult &group : results.groupResults) {
        // Kill counts are shown for every group except a single-model character. Characters also
        // get a kill-chance row. A one-model character therefore shows only the chance row, while
        // a three-model character group shows both rows.
        if (!(group.character && group.models == 1))
            layout->addWidget(row(group.name + QStringLiteral(" killed"),
                                  QString::number(group.meanKills, 'f', 2) + QStringLiteral(" of ")
                                      + QString::number(group.models),
                                  card));
        if (group.character)
            layout->addWidget(row(QStringLiteral("Chance to Kill ") + group.name,
                                  QString::number(group.wipeProbability * 100, 'f', 1) + QStringLiteral("%"), card));
    }
    return card;
}

// Shows mean, median, mode and standard deviation to two decimals, with any missing key shown as
// 0.00. Compact mode uses one card of rows; otherwise there are four equal cards in a row.
QWidget *MonteCarloView::statistics(const MonteCarloStatistics &stats, bool compact)
{
    const std::pair<QString, QString> entries[] = {{QStringLiteral("Mean"), QStringLiteral("mean")},
                                                   {QStringLiteral("Median"), QStringLiteral("median")},
                                                   {QStringLiteral("Mode"), QStringLiteral("mode")},
                                                   {QStringLiteral("Std Dev"), QStringLiteral("stdDev")}};
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("statistics"));
    if (compact) {
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget *card = cardBox(QStringLiteral("statisticsCard"), box);
        auto *rows = new QVBoxLayout(card);
        for (const auto &[label, key] : entries)
            rows->addWidget(row(label, QString::number(stats.value(key, 0.0), 'f', 2), card));
        layout->addWidget(card);
        return box;
    }
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const auto &[label, key] : entries) {
        QWidget *card = cardBox(QStringLiteral("statisticCard"), box);
        auto *column = new QVBoxLayout(card);
        column->addWidget(plain(label, 12, false, AppColors::secondaryText(), card), 0, Qt::AlignHCenter);
        column->addWidget(plain(QString::number(stats.value(key, 0.0), 'f', 2), 16, true, AppColors::primaryText(), card), 0,
                          Qt::AlignHCenter);
        layout->addWidget(card, 1);
    }
    return box;
}

// Builds a titled card for one distribution. When chartData yields nothing, a placeholder with the
// same 300 px minimum height is shown, so the layout keeps its height.
QWidget *MonteCarloView::chart(const std::vector<int> &distribution, const QString &title)
{
    QWidget *card = cardBox(QStringLiteral("distributionCard"), this);
    auto *layout = new QVBoxLayout(card);
    layout->addWidget(plain(title + QStringLiteral(" Distribution"), 14, true, AppColors::primaryText(), card));
    const std::optional<MonteCarloChartData> data = MonteCarloViewRules::chartData(distribution);
    if (!data) {
        QLabel *empty = plain(QStringLiteral("No data available"), 13, false, AppColors::secondaryText(), card);
        empty->setMinimumHeight(300);
        empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(empty);
        return card;
    }
    auto *captions = new QHBoxLayout;
    captions->addWidget(plain(QStringLiteral("Cumulative %"), 11, false, AppColors::secondaryText(), card));
    captions->addStretch(1);
    captions->addWidget(plain(QStringLiteral("Distribution %"), 11, false, AppColors::secondaryText(), card));
    layout->addLayout(captions);

    QChart *chart = makeMonteCarloChart(*data);
    // The chart data is copied into the view so its click handler can find the nearest point, and
    // the title becomes the label step name.
    auto *view = new TrackingChartView(chart, *data, title, card);
    view->setObjectName(QStringLiteral("distributionChart"));
    view->setMinimumHeight(300);
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    layout->addWidget(view);
    logDebug(QStringLiteral("Monte Carlo chart: ") + QString::number(data->points.size()) + QStringLiteral(" values"));
    return card;
}

} // namespace kestrine
