#pragma once

#include "gamedata/model_loadout_arrangement.h"
#include "gamedata/selection.h"

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace kestrine {

// Which model of a stack carries which pick: one row per model, one column per pool. Two taps in
// one column swap those models' loadouts; the actions spread, concentrate or reset the arrangement.
class ModelLoadoutTable final : public QFrame
{
    Q_OBJECT
public:
    using SlotTitle = std::function<QString(const LoadoutSlot &slot)>;

    ModelLoadoutTable(SelectionPtr pick, SlotTitle title, std::function<void()> onChanged,
                      QWidget *parent = nullptr);

    // The state kept by the editor across rebuilds, per pick id.
    struct ViewState
    {
        bool expanded = false;
        std::optional<QString> selectedPool;
        std::optional<int> selectedModel;
    };
    void setViewState(ViewState *state);

    void tapCell(const QString &poolKey, int modelIndex);
    void toggleExpanded();
    // The button with the label, when shown.
    [[nodiscard]] QPushButton *action(const QString &label) const;
    [[nodiscard]] QWidget *cell(const QString &poolKey, int modelIndex) const;
    [[nodiscard]] QString statusText() const;

private:
    void _rebuild();
    void _edit(const std::function<void(Selection &)> &action);
    [[nodiscard]] QWidget *_header(const QString &text, QWidget *parent) const;
    [[nodiscard]] QWidget *_cell(const LoadoutSlot &slot, int modelIndex, QWidget *parent);
    [[nodiscard]] QPushButton *_action(const QString &label, std::function<void(Selection &)> action,
                                       QWidget *parent);

    SelectionPtr _pick;
    SlotTitle _title;
    std::function<void()> _onChanged;
    ViewState _ownState;
    ViewState *_state = &_ownState;
    QWidget *_content = nullptr;
};

} // namespace kestrine
