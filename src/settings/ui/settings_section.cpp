/*
 * Builds one settings card that has two ways of showing its title: a checkable header button
 * carrying the title and an arrow, used while the section is a collapsible card, and a plain pane
 * title, used while a rail controller holds it. applyVisibility is the one place that decides
 * which parts show. It runs after construction, after every header toggle, and after each change
 * of availability or rail. registerWithRail keeps the controller's registration in step with
 * availability, and the destructor removes it. _rail is a QPointer, so a destroyed controller
 * reads as null.
 */
#include "settings/ui/settings_section.h"

#include "settings/ui/settings_rail_controller.h"

#include "uikit/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// Starts from the widget's own font, then makes it bold at kTitleSize pixels; the family changes
// only when the theme supplies an accent colour.
QFont titleFont(const QWidget *widget)
{
    QFont font = widget->font();
    font.setBold(true);
    font.setPixelSize(SettingsSection::kTitleSize);
    if (AppColors::qvThemeAccent())
        font.setFamily(QStringLiteral("ChakraPetch"));
    return font;
}

// Returns the theme accent when there is one and the primary text colour otherwise, as a colour
// name ready for a style sheet.
QString titleColor()
{
    return AppColors::qvThemeAccent().value_or(AppColors::primaryText()).name();
}

} // namespace

SettingsSection::SettingsSection(const QString &title, bool initiallyExpanded, QWidget *parent)
    : QFrame(parent)
    , _title(title)
    , _initiallyExpanded(initiallyExpanded)
    , _header(new QToolButton(this))
    , _paneTitle(new QLabel(title, this))
    , _content(new QWidget(this))
    , _body(new QVBoxLayout(_content))
{
    setObjectName(QStringLiteral("card"));
    setAccessibleName(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 12);
    layout->setSpacing(0);

    _header->setCheckable(true);
    _header->setToolButtonStyle(Qt::ToolButtonTextOnly);
    _header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _header->setAccessibleName(title);
    _header->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The row layout is installed on the button itself, so the title and arrow draw inside it;
    // both labels let mouse events pass through, so a click anywhere on the row toggles the
    // button.
    auto *headerRow = new QHBoxLayout(_header);
    headerRow->setContentsMargins(0, 8, 0, 8);
    auto *headerTitle = new QLabel(title, _header);
    headerTitle->setTextFormat(Qt::PlainText);
    headerTitle->setFont(titleFont(this));
    headerTitle->setStyleSheet(QStringLiteral("color: %1;").arg(titleColor()));
    headerTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(headerTitle, 1);
    _arrow = new QLabel(_header);
    _arrow->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(AppColors::primaryText().name()));
    _arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(_arrow);
    // The height is the title font's line height plus the row's 8 + 8 vertical margins; for
    // example, a 22-pixel line gives 38.
    _header->setMinimumHeight(QFontMetrics(titleFont(this)).height() + 16);
    // This is set before toggled is connected, so the initial state emits nothing; the
    // applyVisibility call at the end of the constructor covers it.
    _header->setChecked(initiallyExpanded);
    connect(_header, &QToolButton::toggled, this, [this](bool) { applyVisibility(); });
    layout->addWidget(_header);

    _paneTitle->setTextFormat(Qt::PlainText);
    _paneTitle->setFont(titleFont(this));
    _paneTitle->setStyleSheet(QStringLiteral("color: %1; padding: 8px 0;").arg(titleColor()));
    layout->addWidget(_paneTitle);

    _body->setContentsMargins(0, 4, 0, 4);
    _body->setSpacing(8);
    layout->addWidget(_content);
    // With no rail yet, this shows the header, hides the pane title and shows the content only
    // when initiallyExpanded is true.
    applyVisibility();
}

SettingsSection::~SettingsSection()
{
    // Detaching keeps the controller from holding a pointer to a destroyed section; the QPointer
    // skips this if the controller is already gone.
    if (_rail)
        _rail->detach(this);
}

SettingsRailController *SettingsSection::rail() const
{
    return _rail;
}

bool SettingsSection::isExpanded() const
{
    // In the rail a section always counts as expanded, whatever the header's checked state.
    return _rail || _header->isChecked();
}

void SettingsSection::setExpanded(bool expanded)
{
    // This only checks the header; the toggled signal then runs applyVisibility, and checking it
    // to its current value emits nothing.
    _header->setChecked(expanded);
}

void SettingsSection::setAvailable(bool available)
{
    // Returning early here avoids a repeated attach or detach when availability does not change.
    if (_available == available)
        return;
    _available = available;
    registerWithRail();
    applyVisibility();
}

void SettingsSection::setRail(SettingsRailController *controller, int order)
{
    // The section detaches only when it moves to a different controller; the same controller is
    // simply attached again with the new order. A null controller detaches the old one and returns
    // the section to a card.
    if (_rail && _rail != controller)
        _rail->detach(this);
    _rail = controller;
    _order = order;
    registerWithRail();
    applyVisibility();
}

void SettingsSection::registerWithRail()
{
    if (!_rail)
        return;
    if (_available)
        _rail->attach(this, _title, _order, _initiallyExpanded);
    else
        _rail->detach(this);
}

void SettingsSection::applyVisibility()
{
    const bool inRail = !_rail.isNull();
    _header->setVisible(!inRail);
    _arrow->setText(_header->isChecked() ? QStringLiteral("▴") : QStringLiteral("▾"));
    _paneTitle->setVisible(inRail);
    _content->setVisible(inRail || _header->isChecked());
    // An unavailable section hides as a whole, in either mode.
    if (!_available) {
        setVisible(false);
        return;
    }
    if (inRail) {
        // The rail layout shows the selected section; until it decides, stay as we are.
        return;
    }
    // As a card, an available section's frame is always visible; collapsing hides only _content.
    setVisible(true);
}

} // namespace kestrine
