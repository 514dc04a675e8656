#pragma once

#include "editor/export_options.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

class QVBoxLayout;

namespace kestrine {

class AppController;

// "Export Options": collapsible categories of export entries, at most one open, and "Cancel".
// Choosing an entry closes the dialog first and then runs the entry.
class ExportDialog final : public QDialog
{
    Q_OBJECT

public:
    using Runner = std::function<void(ExportAction)>;

    ExportDialog(QList<ExportCategory> categories, Runner runner, QWidget *parent = nullptr);

    // The index of the open category; -1 when none is.
    [[nodiscard]] int openCategory() const { return _open; }
    void toggleCategory(int index);

private:
    void rebuild();

    QList<ExportCategory> _categories;
    Runner _runner;
    QVBoxLayout *_column = nullptr;
    int _open = -1;
};

// Refreshes the outside tools' switches, then shows "Export Options" for the controller's current
// list over context while context is still shown. Completes once the dialog is shown. Used by the
// roster editor's share action and the roster viewer's "Export".
QCoro::Task<> showExportDialog(QWidget *context, AppController &controller);

// Runs one entry on the list current at this moment; context is the screen that opened the dialog.
QCoro::Task<> runExportAction(ExportAction action, QPointer<QWidget> context, AppController &controller);

} // namespace kestrine
