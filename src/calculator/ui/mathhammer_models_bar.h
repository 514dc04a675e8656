#pragma once

#include "calculator/mathhammer_loadout.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace kestrine {

// What the models bar shows and calls; a count of none puts a group back to full strength.
struct MathhammerModelsBarInputs final
{
    std::vector<MathhammerModelGroup> groups;
    QHash<QString, int> modelsLeft;
    std::function<void(const MathhammerModelGroup &, std::optional<int>)> onModelsLeftChanged;
    bool showPistolChoice = false;
    bool pistols = false;
    std::function<void(bool)> onPistolsChanged;
};

// The models left of each model group and the pistol choice, at the top of the weapon table.
// One summary chip below 520 units of width, one chip per group from there. Keeps no state.
class MathhammerModelsBar final : public QWidget
{
public:
    static constexpr int kWideWidth = 520;

    explicit MathhammerModelsBar(MathhammerModelsBarInputs inputs, QWidget *parent = nullptr);

    // Group id to the text naming the group; groups sharing a name add their own weapons.
    [[nodiscard]] static QHash<QString, QString> labels(const std::vector<MathhammerModelGroup> &groups);
    // The weapon of a profile key: before "::", without the marker, before its last " - ".
    [[nodiscard]] static QString weaponName(const QString &profileKey);
    // The models left of a group, within 0 and its size.
    [[nodiscard]] static int live(const MathhammerModelGroup &group, const QHash<QString, int> &modelsLeft);
    // Whether the models part shows at all.
    [[nodiscard]] static bool showsModels(const std::vector<MathhammerModelGroup> &groups);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void askCount(const MathhammerModelGroup &group, const QString &label);
    void openSheet();

    MathhammerModelsBarInputs _inputs;
    QHash<QString, QString> _labels;
    QWidget *_narrow = nullptr;
    QWidget *_wide = nullptr;
};

} // namespace kestrine
