#pragma once

#include "viewer/ui/panel_context.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kestrine {

// A collapsible card of one unit (or one combined attachment group): name, option lines with
// usage marks, kill icon and points; opened, its profile cards, notes and counters. A use tap
// refreshes the tile itself, after the tapped button's signal has returned.
class UnitTile final : public QFrame
{
    Q_OBJECT
public:
    UnitTile(PanelContext &context, SelectionPtr selection, QWidget *parent = nullptr);

    [[nodiscard]] const SelectionPtr &selection() const { return _selection; }
    [[nodiscard]] bool isExpanded() const;
    void setExpanded(bool expanded);
    // Rebuilds the option lines and, when open, the body from the current counts.
    void refresh();
    void scheduleRefresh();

    [[nodiscard]] QToolButton *killButton() const { return _kill; }
    // Null when the tile offers no datasheet or calculator.
    [[nodiscard]] QToolButton *referenceButton() const { return _reference; }
    [[nodiscard]] QToolButton *calculatorButton() const { return _calculator; }
    [[nodiscard]] QToolButton *headerButton() const { return _toggle; }
    [[nodiscard]] QStringList optionLineTexts() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Elides the name to the room its button gets.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader();
    void buildOptionLines();
    void buildBody();
    QWidget *profileCard(const ProfileTable &table);
    // "Other Profiles" ends with the unit's visible rules, then the keywords of the unit or of
    // each member of its group.
    void addOtherProfilesFooter(const ProfileTable &table, QWidget &card, QVBoxLayout &layout);
    QWidget *rulesRow(QWidget &card) const;
    QWidget *notesBox();
    QWidget *countersBox();

    PanelContext &_context;
    SelectionPtr _selection;
    QVBoxLayout *_layout;
    QWidget *_header = nullptr;
    QToolButton *_toggle = nullptr;
    QToolButton *_kill = nullptr;
    QToolButton *_reference = nullptr;
    QToolButton *_calculator = nullptr;
    QLabel *_points = nullptr;
    QWidget *_lines = nullptr;
    QVBoxLayout *_linesLayout = nullptr;
    QPointer<QWidget> _body;
    bool _refreshQueued = false;
    bool _narrow = false;
};

} // namespace kestrine
