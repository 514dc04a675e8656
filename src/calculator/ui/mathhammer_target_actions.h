#pragma once

#include "calculator/mathhammer_attackers.h"

#include "foundation/json.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace kestrine {

class MathhammerScreenModel;
struct MathhammerResultsInputs;

// The calculator screen's target actions: adding, editing, deleting, leaders, reversal and the
// reset, with their dialogs. Lives as long as its screen; after every await an action ends
// without effect when the screen is gone.
class MathhammerTargetActions final : public QObject
{
public:
    MathhammerTargetActions(MathhammerScreenModel &model, QWidget *screen);

    // Hands the results section the actions.
    void wire(MathhammerResultsInputs &inputs);

    void addCustomTarget();
    void addUnitTarget();
    void editCustomTarget(int index);
    // Opens the editor on the last custom target, while the screen is shown.
    void editLast();
    QCoro::Task<bool> confirmDeleteCustomTarget(int index);
    void addLeaderTo(const Json &target);
    void reverseTarget(const Json &target);
    void resetTargets();

    // The confirmation texts.
    [[nodiscard]] static QString deleteText(const QString &name);
    [[nodiscard]] static QString resetText(int customTargets);
    [[nodiscard]] static QString resetLabel(int customTargets);

private:
    QCoro::Task<> editInternal(int index);
    QCoro::Task<> pickUnitTarget();
    QCoro::Task<> addLeaderInternal(Json target);
    QCoro::Task<> resetInternal();

    QPointer<MathhammerScreenModel> _model;
    QPointer<QWidget> _screen;
};

// A confirmation on the card background: "Cancel" and the confirming action in red; true only for
// the confirmation. A dismissed dialog counts as Cancel.
QCoro::Task<bool> confirmMathhammerAction(QWidget *context, QString title, QString text, QString confirmLabel);

} // namespace kestrine
