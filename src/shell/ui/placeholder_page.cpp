/*
 * Builds the page shown for a route that has no screen: a styled top bar holding a back arrow and
 * the route name, then a centred subject line and a fixed note set between two stretches. The back
 * arrow steps back through navigateBackFrom, and whether it shows is decided again each time the
 * page is shown, because the stack beneath it can change. Every style sheet is rebuilt in restyle,
 * which runs at construction, on each theme change and on each show, so colours and scaled font
 * sizes follow the current palette.
 */
#include "shell/ui/placeholder_page.h"

#include "shell/ui/navigator_view.h"
#include "shell/ui/shell_style.h"
#include "uikit/app_colors.h"
#include "uikit/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

// Members initialise in declaration order, so _bar must stay declared before _back and _title,
// which take it as their parent.
PlaceholderPage::PlaceholderPage(const QString &routeName, QWidget *parent, const QString &subject)
    : QWidget(parent)
    , _routeName(routeName)
    , _bar(new QWidget(this))
    , _back(new QPushButton(QStringLiteral("\u2190"), _bar))
    , _title(new QLabel(routeName, _bar))
    , _subject(new QLabel(subject, this))
    , _note(new QLabel(tr("This screen is not available yet."), this))
{
    setObjectName(QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    _bar->setObjectName(QStringLiteral("placeholderBar"));
    _bar->setAttribute(Qt::WA_StyledBackground);
    // _back is held as a plain QWidget; the cast is only needed for the button-specific setup and
    // the clicked signal.
    auto *back = static_cast<QPushButton *>(_back);
    back->setFlat(true);
    back->setToolTip(tr("Back"));
    back->setFocusPolicy(Qt::NoFocus);
    // Clicking runs navigateBackFrom with this page; showEvent hides the arrow whenever
    // canNavigateBackFrom reports no back step.
    connect(back, &QPushButton::clicked, this, [this] { navigateBackFrom(this); });
    _title->setProperty("role", QStringLiteral("heading"));
    _subject->setAlignment(Qt::AlignCenter);
    _subject->setWordWrap(true);
    // An empty subject hides its label, leaving only the note between the stretches.
    _subject->setVisible(!subject.isEmpty());
    _note->setAlignment(Qt::AlignCenter);
    _note->setWordWrap(true);

    auto *barLayout = new QHBoxLayout(_bar);
    barLayout->setContentsMargins(8, 6, 16, 6);
    barLayout->addWidget(_back);
    barLayout->addWidget(_title, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_bar);
    // Stretches of 1 above and 2 below place the subject and note about a third of the way down
    // the space under the bar.
    layout->addStretch(1);
    layout->addWidget(_subject);
    layout->addWidget(_note);
    layout->addStretch(2);

    // The theme connection lives as long as this page; the direct call styles the page before any
    // theme change happens.
    onThemeChanged(this, [this] { restyle(); });
    restyle();
}

void PlaceholderPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    const bool back = canNavigateBackFrom(this);
    _back->setVisible(back);
    // With the arrow hidden, the left margin grows from 8 to 16, so the title lines up with the
    // right margin of 16.
    _bar->layout()->setContentsMargins(back ? 8 : 16, 6, 16, 6);
    restyle();
}

void PlaceholderPage::restyle()
{
    // HexArgb keeps the alpha channel in the colour names, written as #AARRGGBB.
    _bar->setStyleSheet(QStringLiteral("#placeholderBar { background-color: %1; border-bottom: 1px "
                                       "solid %2; }")
                            .arg(AppColors::cardBackground().name(QColor::HexArgb),
                                 AppColors::cardBorder().name(QColor::HexArgb)));
    // The arrow's font size goes through scaledFontSize, so its glyph follows the same text
    // scaling as the labels.
    _back->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; "
                                        "padding: 0px 8px; color: %1; font-size: %2px; }")
                             .arg(cssColor(AppColors::primaryText()))
                             .arg(TextStyleHelpers::scaledFontSize(24)));
    _title->setStyleSheet(TextStyleHelpers::textStyle(AppColors::primaryText(),
                                                      {.fontSize = 18, .fontWeight = 600}));
    _subject->setStyleSheet(TextStyleHelpers::textStyle(AppColors::primaryText(), {.fontSize = 16, .fontWeight = 600}));
    _note->setStyleSheet(TextStyleHelpers::textStyle(AppColors::mutedText(), {.fontSize = 14}));
}

QString PlaceholderPage::subject() const
{
    return _subject->text();
}

} // namespace kestrine
