#pragma once

#include "calculator/ui/monte_carlo_view.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kestrine {

class MathhammerScreenModel;
class SplitPaneController;

// The dice calculator page of "/mathhammer": the app bar, the inputs column and the results,
// which live in the companion pane on wide windows. Rebuilds its views from the model.
class MathhammerScreen final : public QWidget
{
public:
    explicit MathhammerScreen(QVariant arguments, QWidget *parent = nullptr);
    ~MathhammerScreen() override;

    [[nodiscard]] MathhammerScreenModel &model() const { return *_model; }
    [[nodiscard]] SplitPaneController *paneController() const { return _pane; }
    // Whether the results are shown in the companion pane.
    [[nodiscard]] bool resultsInPane() const { return _resultsInPane; }
    [[nodiscard]] QScrollArea *mainScroll() const { return _mainScroll; }
    [[nodiscard]] MonteCarloView *simulationView() const { return _simulationView; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void rebuildBar();
    QWidget *buildResultsArea(QWidget *parent);
    void openSimulation(const QString &orderId);
    void closeSimulation();

    MathhammerScreenModel *_model;
    SplitPaneController *_pane;
    QVBoxLayout *_layout;
    QWidget *_bar = nullptr;
    QLabel *_title = nullptr;
    QLabel *_points = nullptr;
    QWidget *_body = nullptr;
    QScrollArea *_mainScroll = nullptr;
    QPointer<MonteCarloView> _simulationView;
    QSet<QString> _expanded;
    bool _rebuildPending = false;
    bool _resultsInPane = false;
    bool _lastWide = false;
    bool _lastPaneVisible = false;
    int _scrollBeforeSimulation = 0;
};

} // namespace kestrine
