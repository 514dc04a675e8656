#pragma once

#include "calculator/ui/mathhammer_share_dialog.h"

#include <QPointer>

namespace kestrine {

class MathhammerScreenModel;

// The export summary of the calculation: a card with the attacking units, the weapon type, the
// weapon profiles, the active modifiers and the expected results against every listed target,
// shared as text or as an image. Closes when the model goes away.
class MathhammerExportDialog final : public MathhammerShareDialog
{
public:
    MathhammerExportDialog(MathhammerScreenModel &model, QWidget *context);

    // The text summary to the clipboard; "Export Failed" when it cannot be built.
    void exportText();

    // Opens the dialog over the context and returns at once.
    static MathhammerExportDialog *openFor(MathhammerScreenModel &model, QWidget *context);

private:
    QWidget *buildWeaponProfiles();
    QWidget *buildActiveModifiers();
    QWidget *buildDamageResults();

    QPointer<MathhammerScreenModel> _model;
};

} // namespace kestrine
