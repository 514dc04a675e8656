#pragma once

#include "gamedata/army_list_metadata.h"

#include "foundation/rx.h"

#include <QDialog>
#include <QPointer>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kestrine {

class AppController;
class ListSelectionSheet;

struct ListSelectionOptions
{
    QString title;
    QString subtitle;
    QString emptyMessage = QStringLiteral("No lists yet. Create lists in the Build tab first.");
    // Without it a row needs a name and an id.
    std::function<bool(const ArmyListMetadata &)> where;
    bool multiSelect = false;
    std::function<std::optional<QString>(int)> multiSelectLabel;
    // True closes the sheet.
    std::function<QCoro::Task<bool>(std::vector<ArmyListMetadata>)> multiSelectAction;
    std::function<QWidget *(const ArmyListMetadata &)> trailingBuilder;
    // The sheet stays open; callers close it themselves.
    std::function<void(ListSelectionSheet &, const ArmyListMetadata &)> onItemTap;
};

// True for a list of the 11th edition (or, for an unknown system, one whose name says "11th").
[[nodiscard]] bool isEleventhEditionList(const ArmyListMetadata &row);

// The sheet in which the user picks one saved list, or ticks several and runs the caller's
// action on them. Its sort starts from the home screen's and is never written back. It stands at
// the bottom of its parent's window, 90 % of the window high; its grip resizes it between 40 % and
// 95 %.
class ListSelectionSheet final : public QDialog
{
    Q_OBJECT
public:
    ListSelectionSheet(AppController &controller, ListSelectionOptions options, QWidget *parent);

    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QPushButton *confirmButton() const { return _confirm; }
    // The ids of the rows shown, in order.
    [[nodiscard]] QStringList shownIds() const;
    [[nodiscard]] QString shownMessage() const;
    [[nodiscard]] QString sortBy() const { return _sortBy; }
    [[nodiscard]] bool ascending() const { return _ascending; }
    void setSortBy(const QString &key);
    void toggleDirection();
    void setTicked(const QString &listId, bool ticked);
    void tap(const QString &listId);
    QCoro::Task<> runMultiSelectAction();

    static constexpr double kInitialHeightFraction = 0.9;
    static constexpr double kMinHeightFraction = 0.4;
    static constexpr double kMaxHeightFraction = 0.95;
    static constexpr int kMaxWidth = 720;
    [[nodiscard]] double heightFraction() const { return _heightFraction; }
    // Clamped to the sheet's range.
    void setHeightFraction(double fraction);

private:
    void rebuildList();
    void updateConfirm();
    void placeOnHost();
    [[nodiscard]] const QWidget *hostWindow() const;

    AppController &_controller;
    ListSelectionOptions _options;
    QLineEdit *_search;
    QToolButton *_direction;
    QPushButton *_confirm = nullptr;
    QWidget *_listHost;
    QVBoxLayout *_listLayout;
    QSet<QString> _ticked;
    QString _sortBy;
    bool _ascending = false;
    bool _busy = false;
    double _heightFraction = kInitialHeightFraction;
    QPointer<QWidget> _spinner;
    RxSubscription _metadataWatch;
};

// Opens the sheet over parent; it deletes itself when closed.
ListSelectionSheet *showListSelectionSheet(AppController &controller, ListSelectionOptions options, QWidget *parent);

} // namespace kestrine
