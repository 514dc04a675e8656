#pragma once

#include "calculator/mathhammer_screen_model.h"

#include "dice/simulation_models.h"
#include "dice/simulation_service.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace kestrine {

// Runs the Monte-Carlo simulation of the calculator's attack against one target and shows its
// statistics and distributions per step. New inputs start a run only when they change what is
// rolled; only the latest run's results are shown.
class MonteCarloView final : public QWidget
{
public:
    MonteCarloView(MathhammerSimulationInputs inputs, std::function<void()> onClose, QWidget *parent = nullptr);
    ~MonteCarloView() override;

    void setInputs(MathhammerSimulationInputs inputs);
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] const std::optional<MonteCarloResults> &results() const { return _results; }
    [[nodiscard]] int runsStarted() const { return _runsStarted; }
    [[nodiscard]] const QString &selectedStep() const { return _step; }
    void selectStep(const QString &step);
    // The summary image dialog; only once results exist.
    void showExportSummaryDialog();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] bool compact() const;
    QCoro::Task<> run();
    void rebuild();
    QWidget *buildHeader();
    QWidget *buildResults();
    QWidget *targetCard();
    QWidget *overallCard();
    QWidget *statistics(const MonteCarloStatistics &stats, bool compact);
    QWidget *chart(const std::vector<int> &distribution, const QString &title);

    MathhammerSimulationInputs _inputs;
    std::function<void()> _onClose;
    std::optional<MonteCarloResults> _results;
    bool _loading = true;
    QString _step = QStringLiteral("damage");
    int _generation = 0;
    int _runsStarted = 0;
    std::unique_ptr<MonteCarloSimulationRunner> _runner;
    QVBoxLayout *_layout = nullptr;
    QWidget *_body = nullptr;
    QPointer<QToolButton> _share;
    bool _builtCompact = true;
};

} // namespace kestrine
