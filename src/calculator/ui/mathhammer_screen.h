#pragma once

#include "calculator/mathhammer_screen_model.h"
#include "calculator/ui/monte_carlo_view.h"

#include <QPointer>

#include <optional>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QWidget>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kestrine {

class MathhammerTargetActions;
class SplitPane;
class SplitPaneController;

// The dice calculator page of "/mathhammer": the app bar, the inputs column and the results,
// which live in the companion pane on wide windows. Rebuilds its views from the model.
class MathhammerScreen final : public QWidget
{
public:
    explicit MathhammerScreen(QVariant arguments, QWidget *parent = nullptr);
    MathhammerScreen(QVariant arguments, MathhammerScreenModel::Environment environment, QWidget *parent = nullptr);
    ~MathhammerScreen() override;

    [[nodiscard]] MathhammerScreenModel &model() const { return *_model; }
    [[nodiscard]] SplitPaneController *paneController() const { return _pane; }
    // Whether the results are shown in the companion pane.
    [[nodiscard]] bool resultsInPane() const { return _resultsInPane; }
    [[nodiscard]] QScrollArea *mainScroll() const { return _mainScroll; }
    [[nodiscard]] MonteCarloView *simulationView() const { return _simulationView; }
    [[nodiscard]] MathhammerTargetActions *targetActions() const { return _targetActions; }
    // The help dialog and the export summary of the app bar.
    void showHelpDialog();
    void showExportSummaryDialog();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void rebuildBar();
    void buildSplit();
    void fillPane();
    static void clearHost(QWidget *host);
    QWidget *buildResultsArea(QWidget *parent, bool wide);
    void restoreScroll(int offset);
    void openSimulation(const QString &orderId);
    void closeSimulation();
    // Picks a unit and adds it to the attacking units.
    void addAttacker();
    // Lets the user set the firing order against targets of several model groups.
    void openFiringOrder();

    MathhammerScreenModel *_model;
    MathhammerTargetActions *_targetActions;
    SplitPaneController *_pane;
    QVBoxLayout *_layout;
    QWidget *_bar = nullptr;
    QLabel *_title = nullptr;
    QLabel *_points = nullptr;
    QToolButton *_help = nullptr;
    QToolButton *_share = nullptr;
    QWidget *_body = nullptr;
    SplitPane *_split = nullptr;
    QWidget *_primaryHost = nullptr;
    QPointer<QWidget> _paneHost;
    QScrollArea *_mainScroll = nullptr;
    QPointer<MonteCarloView> _simulationView;
    QSet<QString> _expanded;
    bool _rebuildPending = false;
    bool _resultsInPane = false;
    bool _lastWide = false;
    bool _lastPaneVisible = false;
    int _scrollBeforeSimulation = 0;
    std::optional<int> _pendingScroll;
};

} // namespace kestrine
