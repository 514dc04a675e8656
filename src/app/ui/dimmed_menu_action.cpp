/*
 * Gives a QWidgetAction an entry widget that paints itself in two passes through the menu's own
 * style: first the row and any highlight with no text, then only the text at the action's opacity.
 * Which entry is highlighted comes from the menu's active action, and every entry repaints on any
 * hover so the highlight moves between rows.
 */
#include "app/ui/dimmed_menu_action.h"

#include <QMenu>
#include <QPainter>
#include <QStyleOptionMenuItem>

namespace kestrine {

namespace {

// Paints the entry as the menu paints its own items: the row (with the highlight while it is the
// menu's active entry) at full strength, then the text at the action's opacity.
class DimmedMenuEntry final : public QWidget
{
public:
    DimmedMenuEntry(DimmedMenuAction *action, QMenu *menu)
        : QWidget(menu)
        , _action(action)
        , _menu(menu)
    {
        setObjectName(QStringLiteral("dimmedMenuEntry"));
        setFocusPolicy(Qt::NoFocus);
        setToolTip(action->toolTip());
        // QMenu::hovered fires for whichever entry is hovered, so every entry repaints and can
        // gain or lose its highlight.
        connect(menu, &QMenu::hovered, this, [this] { update(); });
    }

    QSize sizeHint() const override
    {
        const QStyleOptionMenuItem option = styleOption();
        const QSize text = option.fontMetrics.size(Qt::TextShowMnemonic, option.text);
        // The size is computed from the same option used for painting, so the row lines up with
        // the menu's ordinary items.
        return _menu->style()->sizeFromContents(QStyle::CT_MenuItem, &option, text, _menu);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QStyleOptionMenuItem row = styleOption();
        // The first pass draws only the row, so no full-strength text sits under the dimmed copy.
        row.text.clear();
        _menu->style()->drawControl(QStyle::CE_MenuItem, &row, &painter, _menu);

        QStyleOptionMenuItem text = styleOption();
        // A second selected pass would paint the highlight again at reduced opacity over the
        // first. Instead, the selection is cleared and the text colours take the highlighted-text
        // colour, so the text still reads on the highlight.
        if (text.state & QStyle::State_Selected) {
            // Only the text: the highlight is already drawn, in the selected text colour.
            text.state &= ~QStyle::State_Selected;
            text.palette.setColor(QPalette::Text, text.palette.color(QPalette::HighlightedText));
            text.palette.setColor(QPalette::WindowText, text.palette.color(QPalette::HighlightedText));
            text.palette.setColor(QPalette::ButtonText, text.palette.color(QPalette::HighlightedText));
        }
        painter.setOpacity(_action->opacity());
        _menu->style()->drawControl(QStyle::CE_MenuItem, &text, &painter, _menu);
    }

private:
    QStyleOptionMenuItem styleOption() const
    {
        QStyleOptionMenuItem option;
        option.initFrom(_menu);
        option.rect = rect();
        option.menuRect = _menu->rect();
        option.palette = _menu->palette();
        option.font = _menu->font();
        option.fontMetrics = QFontMetrics(option.font);
        option.text = _action->text();
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.checkType = QStyleOptionMenuItem::NotCheckable;
        option.maxIconWidth = 0;
        option.reservedShortcutWidth = 0;
        option.state = QStyle::State_Enabled;
        // Hover and keyboard navigation both set the menu's active action, so either one selects
        // this row.
        if (_menu->activeAction() == _action)
            option.state |= QStyle::State_Selected;
        return option;
    }

    DimmedMenuAction *_action;
    QMenu *_menu;
};

} // namespace

DimmedMenuAction::DimmedMenuAction(const QString &text, qreal opacity, QObject *parent)
    : QWidgetAction(parent)
    , _opacity(opacity)
{
    setText(text);
}

QWidget *DimmedMenuAction::createWidget(QWidget *parent)
{
    auto *menu = qobject_cast<QMenu *>(parent);
    // Only a QMenu parent gets an entry widget; any other parent gets none.
    return menu ? new DimmedMenuEntry(this, menu) : nullptr;
}

} // namespace kestrine
