/*
 * Builds the "Allocation" card of one pick: a clickable header with the arrangement status and a
 * chevron and, while expanded, a grid with one row per model and one column per loadout slot,
 * above the Concentrate, Spread and, when arranged, Reset buttons. Every widget lives under
 * _content, which _rebuild discards and builds again after each change. The expanded flag and the
 * selected cell therefore live in a ViewState, either the table's own or one handed in through
 * setViewState. Cell taps go through tapCell, and every change to the pick runs through _edit,
 * which clears the selection, rebuilds and then calls onChanged.
 */
#include "editor/ui/loadout_table.h"

#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QTextLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrine {
namespace {

// A label that reports clicks.
class ClickableLabel final : public QLabel
{
public:
    ClickableLabel(const QString &text, std::function<void()> onClick, QWidget *parent)
        : QLabel(text, parent)
        , _onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Qt delivers the release to the widget that got the press, so a press on the label that is
    // released elsewhere still counts as a click; other mouse buttons are ignored.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && _onClick)
            _onClick();
    }

private:
    std::function<void()> _onClick;
};

// A row that reports clicks.
class ClickableRow final : public QWidget
{
public:
    ClickableRow(std::function<void()> onClick, QWidget *parent)
        : QWidget(parent)
        , _onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && _onClick)
            _onClick();
    }

private:
    std::function<void()> _onClick;
};

// The text wrapped into at most two lines of the width, the second cut with an ellipsis.
QString atMostTwoLines(const QString &text, QFont font, double points, bool bold, int width)
{
    // Size and weight are set before measuring, so a bold selected cell wraps as it will be drawn.
    font.setPointSizeF(points);
    font.setBold(bold);
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    // Empty text gives no line; endLayout must still follow beginLayout before returning.
    if (!first.isValid()) {
        layout.endLayout();
        return text;
    }
    first.setLineWidth(width);
    bool fits = true;
    // A line gets its text only once its width is set, so a valid third line means the text needs
    // more than two lines.
    QTextLine second = layout.createLine();
    if (second.isValid()) {
        second.setLineWidth(width);
        fits = !layout.createLine().isValid();
    }
    layout.endLayout();
    if (fits)
        return text;
    // Example: a label that needs three lines at 146 units keeps its first laid-out line and
    // squeezes everything after it into one line ending in an ellipsis.
    const int split = first.textStart() + first.textLength();
    return text.left(split).trimmed() + u'\n' + metrics.elidedText(text.mid(split).trimmed(), Qt::ElideRight, width);
}

bool isDark(const QColor &color)
{
    // Below half lightness counts as dark, so a selected cell on a dark accent gets white text and
    // otherwise black.
    return color.lightnessF() < 0.5;
}

} // namespace

ModelLoadoutTable::ModelLoadoutTable(SelectionPtr pick, SlotTitle title, std::function<void()> onChanged,
                                     QWidget *parent)
    : QFrame(parent)
    , _pick(std::move(pick))
    , _title(std::move(title))
    , _onChanged(std::move(onChanged))
{
    // The id selector keeps the border and background on this frame alone; the scroll area below
    // is also a QFrame and would match a plain QFrame rule.
    setObjectName(QStringLiteral("loadout_") + _pick->id);
    setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 6px; }")
                      .arg(objectName(), AppColors::cardBackground().name(QColor::HexArgb),
                           AppColors::cardBorder().name(QColor::HexArgb)));
    // _rebuild adds _content to this layout through layout(), so the layout must exist before the
    // first rebuild.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    _rebuild();
}

void ModelLoadoutTable::setViewState(ViewState *state)
{
    // A null state falls back to the table's own state; the rebuild then shows whatever the
    // handed-in state holds, for example an expanded table.
    _state = state ? state : &_ownState;
    _rebuild();
}

QString ModelLoadoutTable::statusText() const
{
    return ModelLoadoutArrangement::isArranged(*_pick) ? QStringLiteral("Arranged") : QStringLiteral("Automatic");
}

void ModelLoadoutTable::toggleExpanded()
{
    _state->expanded = !_state->expanded;
    _rebuild();
}

void ModelLoadoutTable::tapCell(const QString &poolKey, int modelIndex)
{
    // With slot "a": when nothing in that column is selected, a tap on model 2 selects a/2; a
    // later tap on a/0 swaps models 0 and 2; a second tap on a/2 clears the selection instead. A
    // tap in column "b" while a/2 is selected only moves the selection.
    if (_state->selectedPool != poolKey || !_state->selectedModel) {
        _state->selectedPool = poolKey;
        _state->selectedModel = modelIndex;
        _rebuild();
    } else if (*_state->selectedModel != modelIndex) {
        // The first model is read into a local before _edit runs, because _edit clears the
        // selection.
        const int first = *_state->selectedModel;
        _edit([&](Selection &stack) { ModelLoadoutArrangement::swap(stack, poolKey, first, modelIndex); });
    } else {
        _state->selectedPool.reset();
        _state->selectedModel.reset();
        _rebuild();
    }
}

void ModelLoadoutTable::_edit(const std::function<void(Selection &)> &action)
{
    // The pick changes first, then the selection is dropped, then the rebuild shows the new status
    // and Reset button, and only after that is the owner told.
    action(*_pick);
    _state->selectedPool.reset();
    _state->selectedModel.reset();
    _rebuild();
    if (_onChanged)
        _onChanged();
}

QPushButton *ModelLoadoutTable::action(const QString &label) const
{
    // Searches only the current _content. The old content, which waits for deleteLater, is a child
    // of the table and not of _content, so its buttons are never returned. While the table is
    // collapsed this returns nullptr.
    for (auto *button : _content->findChildren<QPushButton *>()) {
        if (button->text() == label)
            return button;
    }
    return nullptr;
}

QWidget *ModelLoadoutTable::cell(const QString &poolKey, int modelIndex) const
{
    // Matches the pool and model properties that _cell stores on each cell.
    for (auto *widget : _content->findChildren<QLabel *>(QStringLiteral("loadoutCell"))) {
        if (widget->property("pool").toString() == poolKey && widget->property("model").toInt() == modelIndex)
            return widget;
    }
    return nullptr;
}

QWidget *ModelLoadoutTable::_header(const QString &text, QWidget *parent) const
{
    auto *label = new QLabel(parent);
    // The wrap width matches the 160-unit maximum width, and the tooltip keeps the full text when
    // the second line is cut.
    label->setText(atMostTwoLines(text, label->font(), 12, true, 160));
    label->setToolTip(text);
    label->setObjectName(QStringLiteral("loadoutHeader"));
    label->setMaximumWidth(160);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12pt; font-weight: 700; background: transparent; border: none;")
                             .arg(AppColors::secondaryText().name()));
    return label;
}

QWidget *ModelLoadoutTable::_cell(const LoadoutSlot &slot, int modelIndex, QWidget *parent)
{
    // Comparing the empty optional with modelIndex gives false, so with no selection there is no
    // selected or candidate cell. Candidates are the other cells of the selected column, the ones
    // a second tap would swap with.
    const bool selected = _state->selectedPool == slot.key && _state->selectedModel == modelIndex;
    const bool candidate = _state->selectedPool == slot.key && !selected;
    // The key is copied because slot belongs to a vector that ends with _rebuild, while the lambda
    // lives as long as the label.
    const QString key = slot.key;
    auto *label = new ClickableLabel(slot.cellLabel(modelIndex), [this, key, modelIndex] { tapCell(key, modelIndex); },
                                     parent);
    // 6 units of padding and a 1-unit border on each side leave 160 - 14 = 146 for text. The text
    // is measured bold exactly when it is drawn at weight 700.
    label->setText(atMostTwoLines(slot.cellLabel(modelIndex), label->font(), 12, selected, 160 - 14));
    label->setObjectName(QStringLiteral("loadoutCell"));
    label->setProperty("pool", slot.key);
    label->setProperty("model", modelIndex);
    label->setProperty("selected", selected);
    label->setMinimumWidth(48);
    label->setMaximumWidth(160);
    label->setAlignment(Qt::AlignCenter);
    const QColor accent = AppColors::accentColor();
    QColor background = AppColors::secondaryCardBackground();
    QColor border = AppColors::secondaryCardBorder();
    QColor text = AppColors::primaryText();
    if (selected) {
        background = accent;
        border = accent;
        text = isDark(accent) ? QColor(Qt::white) : QColor(Qt::black);
    } else if (candidate) {
        border = accent;
    }
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 4px; color: %3; "
                                        "font-size: 12pt; font-weight: %4; padding: 4px 6px; }")
                             .arg(background.name(QColor::HexArgb), border.name(QColor::HexArgb), text.name())
                             .arg(selected ? 700 : 400));
    return label;
}

QPushButton *ModelLoadoutTable::_action(const QString &label, std::function<void(Selection &)> action, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 13pt; border: none; padding: 4px; }")
                              .arg(AppColors::accentColor().name()));
    // Each button runs its action through _edit, so pressing it also clears the selection,
    // rebuilds and notifies the owner.
    connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] { _edit(action); });
    return button;
}

void ModelLoadoutTable::_rebuild()
{
    // The old content is hidden at once but deleted later, because a rebuild can start inside a
    // click handler of one of its own cells or buttons.
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _content = new QWidget(this);
    layout()->addWidget(_content);
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // Computed once, so the column titles and the cells share one slot order.
    const std::vector<LoadoutSlot> slots = ModelLoadoutArrangement::slots(*_pick);
    auto *header = new ClickableRow([this] { toggleExpanded(); }, _content);
    header->setObjectName(QStringLiteral("loadoutToggle"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Allocation"), header);
    title->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none; font-size: 13pt; font-weight: 700;")
                             .arg(AppColors::primaryText().name()));
    headerRow->addWidget(title, 1);
    const QString secondary = QStringLiteral("color: %1; background: transparent; border: none; font-size: 12pt;")
                                  .arg(AppColors::secondaryText().name());
    auto *status = new QLabel(statusText(), header);
    status->setObjectName(QStringLiteral("loadoutStatus"));
    status->setStyleSheet(secondary);
    headerRow->addWidget(status);
    auto *chevron = new QLabel(_state->expanded ? QStringLiteral("\u25B4") : QStringLiteral("\u25BE"), header);
    chevron->setFixedWidth(20);
    chevron->setAlignment(Qt::AlignCenter);
    chevron->setStyleSheet(secondary);
    headerRow->addWidget(chevron);
    column->addWidget(header);
    // When collapsed, or when the pick has no slots, the card is only the header row.
    if (!_state->expanded || slots.empty())
        return;

    auto *hint = new QLabel(QStringLiteral("Tap two cells in the same column to swap them."), _content);
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 12pt; background: transparent; border: none;")
                            .arg(AppColors::secondaryText().name()));
    column->addWidget(hint);

    auto *scroll = new QScrollArea(_content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette surface = scroll->palette();
    surface.setColor(QPalette::Window, AppColors::cardBackground());
    surface.setColor(QPalette::Base, AppColors::cardBackground());
    scroll->setPalette(surface);
    scroll->viewport()->setPalette(surface);
    scroll->viewport()->setAutoFillBackground(true);
    auto *table = new QWidget;
    table->setPalette(surface);
    table->setAutoFillBackground(true);
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    grid->addWidget(_header(QStringLiteral("Model"), table), 0, 0);
    for (std::size_t s = 0; s < slots.size(); ++s)
        grid->addWidget(_header(_title ? _title(slots[s]) : slots[s].key, table), 0, int(s) + 1);
    // Model numbers on screen count from 1, while the cell indices count from 0.
    for (int model = 0; model < _pick->number; ++model) {
        auto *number = new QLabel(QString::number(model + 1), table);
        number->setStyleSheet(QStringLiteral("color: %1; font-size: 12pt; background: transparent; border: none;")
                                  .arg(AppColors::secondaryText().name()));
        grid->addWidget(number, model + 1, 0, Qt::AlignVCenter);
        for (std::size_t s = 0; s < slots.size(); ++s)
            grid->addWidget(_cell(slots[s], model, table), model + 1, int(s) + 1, Qt::AlignVCenter);
    }
    // The stretch column after the last slot keeps the cells packed to the left.
    grid->setColumnStretch(int(slots.size()) + 1, 1);
    scroll->setWidget(table);
    // Vertical scrolling is off, so the area is made tall enough for the whole table.
    scroll->setMinimumHeight(table->sizeHint().height() + 4);
    column->addWidget(scroll);

    auto *actions = new QWidget(_content);
    auto *flow = new FlowLayout(actions, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(_action(QStringLiteral("Concentrate"), &ModelLoadoutArrangement::concentrate, actions));
    flow->addWidget(_action(QStringLiteral("Spread"), &ModelLoadoutArrangement::spread, actions));
    // Reset is offered only while the pick is arranged, and it clears the pick's loadout.
    if (ModelLoadoutArrangement::isArranged(*_pick)) {
        flow->addWidget(_action(QStringLiteral("Reset to automatic"), [](Selection &stack) { stack.loadout.reset(); },
                                actions));
    }
    column->addWidget(actions);
}

} // namespace kestrine
