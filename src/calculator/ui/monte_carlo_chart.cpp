/*
 * Builds a chart from precomputed chart data. It draws a cumulative percentage line on a left axis
 * fixed at 0 to 100 and a distribution column series on a right axis scaled to the data, both over
 * a shared x range from axisMin to axisMax. Because a bar series is placed by index rather than by
 * value, the columns sit on a hidden axis shifted by the lowest point value. The returned chart is
 * newly allocated and handed to the caller.
 */
#include "calculator/ui/monte_carlo_chart.h"

#include "uikit/app_colors.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace kestrine {

QChart *makeMonteCarloChart(const MonteCarloChartData &chartData)
{
    const MonteCarloChartData *data = &chartData;
    auto *chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    auto *x = new QValueAxis;
    x->setRange(data->axisMin, data->axisMax);
    x->setTickType(QValueAxis::TicksDynamic);
    x->setTickAnchor(0);
    // Aims for about 12 ticks anchored at 0. A span of 30 gives an interval of 3, and a span of 5
    // gives an interval of 1.
    x->setTickInterval(std::max(1.0, std::ceil((data->axisMax - data->axisMin) / 12.0)));
    x->setLabelFormat(QStringLiteral("%d"));
    x->setGridLineVisible(false);
    x->setLabelsColor(AppColors::secondaryText());
    auto *cumulativeAxis = new QValueAxis;
    cumulativeAxis->setObjectName(QStringLiteral("cumulativeAxis"));
    cumulativeAxis->setRange(0, 100);
    cumulativeAxis->setTickCount(6);
    cumulativeAxis->setLabelFormat(QStringLiteral("%d%%"));
    cumulativeAxis->setGridLineColor(AppColors::primaryTextWithOpacity10());
    cumulativeAxis->setLabelsColor(AppColors::secondaryText());
    auto *distributionAxis = new QValueAxis;
    distributionAxis->setObjectName(QStringLiteral("distributionAxis"));
    double highest = 0;
    for (const MonteCarloChartPoint &point : data->points)
        highest = std::max(highest, point.percent);
    // Adds 10% headroom above the tallest column, and uses at least 1 so that an all-zero
    // distribution still has a range. For example, a highest value of 23 gives 25.3, which
    // applyNiceNumbers then rounds.
    distributionAxis->setRange(0, std::max(1.0, highest * 1.1));
    distributionAxis->applyNiceNumbers();
    distributionAxis->setLabelFormat(QStringLiteral("%.0f%%"));
    distributionAxis->setGridLineVisible(false);
    distributionAxis->setLabelsColor(AppColors::secondaryText());
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(cumulativeAxis, Qt::AlignLeft);
    chart->addAxis(distributionAxis, Qt::AlignRight);

    auto *cumulative = new QLineSeries;
    cumulative->setName(QStringLiteral("Cumulative"));
    cumulative->setPen(QPen(AppColors::eitherPlayerStratagem(), 2.5));
    for (const MonteCarloChartPoint &point : data->points)
        cumulative->append(point.value, point.cumulative);
    chart->addSeries(cumulative);
    cumulative->attachAxis(x);
    cumulative->attachAxis(cumulativeAxis);

    // One column per whole number from the lowest value up, placed by index on a hidden axis that
    // spans the same values as the shown one.
    const int lowest = int(data->points.front().value);
    const int highestValue = int(data->points.back().value);
    auto *set = new QBarSet(QStringLiteral("Distribution"));
    set->setColor(AppColors::yourTurnStratagem());
    set->setBorderColor(AppColors::yourTurnStratagem());
    std::size_t next = 0;
    // Missing whole numbers become zero-height columns, so slot k always means value lowest+k.
    // Points are consumed in order, so they are expected to be sorted by value. For example,
    // values 2, 3 and 5 give slots [p2, p3, 0, p5].
    for (int value = lowest; value <= highestValue; ++value) {
        double percent = 0;
        if (next < data->points.size() && int(data->points[next].value) == value)
            percent = data->points[next++].percent;
        set->append(percent);
    }
    auto *columns = new QBarSeries;
    columns->setName(QStringLiteral("Distribution"));
    columns->setBarWidth(0.8);
    columns->append(set);
    auto *slotsAxis = new QValueAxis;
    // Shifting the range by lowest makes slot 0 line up with x = lowest. For example, axisMin 0
    // and lowest 2 give a hidden range from -2 to axisMax-2.
    slotsAxis->setRange(data->axisMin - lowest, data->axisMax - lowest);
    slotsAxis->setVisible(false);
    chart->addAxis(slotsAxis, Qt::AlignTop);
    chart->addSeries(columns);
    columns->attachAxis(slotsAxis);
    columns->attachAxis(distributionAxis);

    return chart;
}

} // namespace kestrine
