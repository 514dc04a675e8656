#pragma once

#include "calculator/mathhammer_reference_picker.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>

class QLineEdit;
class QListWidget;

namespace kestrine {

// The search dialog of the picker: a focused search field that filters the units as the user
// types, at most 60 rows, "Cancel".
class ReferenceSearchDialog final : public QDialog
{
public:
    ReferenceSearchDialog(const QString &title, QList<Unit> units, QWidget *parent);

    [[nodiscard]] const std::optional<Unit> &chosen() const { return _chosen; }
    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QListWidget *list() const { return _list; }

private:
    void refill();

    QList<Unit> _units;
    QList<Unit> _shown;
    std::optional<Unit> _chosen;
    QLineEdit *_search;
    QListWidget *_list;
};

// The dialogs of the reference picker over one widget; shown while the widget exists.
class ReferencePickerDialogs final : public ReferencePickerView
{
public:
    explicit ReferencePickerDialogs(QWidget *context);

    [[nodiscard]] bool isMounted() const override { return !_context.isNull(); }
    QCoro::Task<std::optional<Unit>> showReferenceSearch(QString title, QList<Unit> units) override;
    QCoro::Task<std::optional<ReferenceUnitSize>> showSizePicker(QString unitName,
                                                               std::vector<ReferenceUnitSize> sizes) override;
    QCoro::Task<std::optional<MathhammerLeaderEntry>> showLeaderChoice(QList<MathhammerLeaderEntry> leaders) override;
    std::unique_ptr<QObject> showBuildProgress(QString text, std::function<void()> cancel) override;

private:
    QPointer<QWidget> _context;
};

// "10 models · 180 pts": the row text of a size.
[[nodiscard]] QString referenceSizeText(const ReferenceUnitSize &size);

// The picker's entry points over a widget of the screen that asks.
QCoro::Task<std::optional<MathhammerReferencePick>> pickMathhammerReferenceUnit(QWidget *context, QString gameSystemId,
                                                                              QString title, bool savedDefaults = true);
QCoro::Task<std::optional<MathhammerReferencePick>>
rebuildMathhammerReferenceUnit(QWidget *context, Unit unit, QString gameSystemId, std::optional<int> models = {},
                               bool savedDefaults = true);
QCoro::Task<std::optional<MathhammerLeaderPick>> pickMathhammerLeader(QWidget *context, Json source, QString gameSystemId);

} // namespace kestrine
