#pragma once

#include "calculator/mathhammer_screen_model.h"
#include "calculator/ui/mathhammer_share_dialog.h"

#include "dice/simulation_models.h"

#include <QStringList>

namespace kestrine {

// The simulation's summary card: who attacks whom, the weapons, the modifiers in force, the target
// and the statistics and chart of damage (one model) or models killed, shared as an image.
class MonteCarloSummaryDialog final : public MathhammerShareDialog
{
public:
    MonteCarloSummaryDialog(MathhammerSimulationInputs inputs, MonteCarloResults results, QWidget *context);

    // Opens the dialog over the context and returns at once.
    static MonteCarloSummaryDialog *openFor(const MathhammerSimulationInputs &inputs, const MonteCarloResults &results,
                                            QWidget *context);

    // "damage" for a target of one model, else "modelsKilled".
    [[nodiscard]] static QString summaryStep(const Json &target);
    // The modifiers in force, as the card's boxes show them.
    [[nodiscard]] static QStringList globalModifierTexts(const Json &modifiers);

private:
    QWidget *buildWeaponProfiles();
    QWidget *buildGlobalModifiers();
    QWidget *buildTargetSection();
    QWidget *buildOverallStats(const QString &step);
    QWidget *buildChart(const QString &step);
    [[nodiscard]] QString characteristicValue(std::size_t index, const QString &name) const;
    [[nodiscard]] bool isCharacteristicModified(std::size_t index, const QString &name) const;

    MathhammerSimulationInputs _inputs;
    MonteCarloResults _results;
};

} // namespace kestrine
