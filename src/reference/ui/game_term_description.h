#pragma once

#include "reference/edition_reference_source.h"
#include "rules/reference/reference_records.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace kestrine {

// The app's own dialog that explains a rules term: its cleaned name, its text, one "Close".
class TermDescriptionDialog final : public QDialog
{
    Q_OBJECT

public:
    TermDescriptionDialog(const RuleContainer &description, QWidget *parent);
};

// Explains rules terms from a game's reference, where that reference can describe them.
class GameTermDescription final
{
public:
    GameTermDescription() = delete;

    // Shows the description of the term in a dialog over the context's window; true when one was
    // shown. Only catalogue-derived references describe terms; a context gone before the
    // description arrived shows nothing.
    static QCoro::Task<bool> show(QPointer<QWidget> context, QString term, EditionReferenceSource source);
};

} // namespace kestrine
