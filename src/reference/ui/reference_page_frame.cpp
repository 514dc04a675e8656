/*
 * Builds the shared frame of reference pages: an optional app bar, then a QStackedWidget of
 * spinner, error with Retry, message and a scrolling content column, optionally placed inside a
 * searchable body. Callers switch pages through the show methods. showContent puts a widget at the
 * top of the column, while showFullContent adds its own page to the stack, and each deletes what
 * the other showed. loadIntoFrame drives the usual order: showLoading, then showContent or
 * showError. resizeEvent reports crossings of the wide-layout width through onWideChanged.
 */
#include "reference/ui/reference_page_frame.h"

#include "reference/ui/reference_searchable_body.h"
#include "reference/ui/styled_text_view.h"

#include "shell/navigation_service.h"
#include "uikit/adaptive_layout.h"
#include "uikit/app_colors.h"
#include "uikit/app_icons.h"
#include "uikit/busy_spinner.h"
#include "uikit/layout_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

QString referencePageBackground()
{
    const std::optional<QColor> colour = AppColors::pageBackground(AppColors::primaryBackground());
    // With no page colour the background falls back to transparent, letting what is behind the
    // frame show through.
    return colour ? colour->name(QColor::HexArgb) : QStringLiteral("transparent");
}

ReferencePageFrame::Look ReferencePageFrame::missionLook()
{
    return Look{1080, QMargins(0, 8, 0, 8), 0, true, AppColors::primaryText()};
}

ReferencePageFrame::ReferencePageFrame(const QString &title, bool embedded, Search search, QWidget *parent)
    : ReferencePageFrame(title, embedded, std::optional<Search>(std::move(search)), Look{}, parent)
{
}

ReferencePageFrame::ReferencePageFrame(const QString &title, bool embedded, QWidget *parent, Look look)
    : ReferencePageFrame(title, embedded, std::nullopt, std::move(look), parent)
{
}

// Both public constructors delegate here; they differ only in whether search is set and which Look
// is used.
ReferencePageFrame::ReferencePageFrame(const QString &title, bool embedded, std::optional<Search> search, Look look,
                                       QWidget *parent)
    : QWidget(parent)
    , _embedded(embedded)
    , _look(std::move(look))
    , _body(nullptr)
{
    setObjectName(QStringLiteral("referencePage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#referencePage { background: %1; }").arg(referencePageBackground()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // An embedded frame has no bar at all, so it offers no back button or title.
    if (!embedded) {
        auto *bar = new QWidget(this);
        auto *barLayout = new QHBoxLayout(bar);
        barLayout->setContentsMargins(4, 4, 4, 4);
        auto *back = new QToolButton(bar);
        back->setObjectName(QStringLiteral("backButton"));
        back->setIcon(appIcon(AppIcon::back, AppColors::primaryText()));
        back->setIconSize(QSize(24, 24));
        back->setAutoRaise(true);
        back->setToolTip(tr("Back"));
        connect(back, &QToolButton::clicked, this, [] { NavigationService::back(); });
        QLabel *titleLabel = plainLabel(title, TextLook{18, AppColors::primaryText(), QFont::Bold}, bar, false);
        titleLabel->setObjectName(QStringLiteral("pageTitle"));
        titleLabel->setAlignment(Qt::AlignCenter);
        barLayout->addWidget(back);
        barLayout->addWidget(titleLabel, 1);
        // Spacing as wide as the back button balances the bar, so the stretched title centres on
        // the frame rather than on the space to the right of the arrow.
        barLayout->addSpacing(back->sizeHint().width());
        layout->addWidget(bar);
    }
    // Created without a parent; the searchable body or this layout adopts it.
    _states = new QStackedWidget;
    if (search) {
        _body = new ReferenceSearchableBody(_states, search->initialQuery, search->priorityFaction, search->link,
                                            search->maxWidth > 0 ? search->maxWidth : 760, this);
        layout->addWidget(_body, 1);
    } else {
        layout->addWidget(_states, 1);
    }

    // Stack order is spinner, error, message, content; pages are always chosen by widget, never by
    // index.
    _spinnerPage = new QWidget(_states);
    auto *spinnerLayout = new QVBoxLayout(_spinnerPage);
    auto *spinner = new BusySpinner(36, _spinnerPage);
    if (_look.spinnerColour)
        spinner->setArcColor(*_look.spinnerColour);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    _states->addWidget(_spinnerPage);

    _errorPage = new QWidget(_states);
    auto *errorLayout = new QVBoxLayout(_errorPage);
    errorLayout->addStretch(1);
    _error = plainLabel(QString(), TextLook{14, AppColors::errorText()}, _errorPage);
    _error->setObjectName(QStringLiteral("pageError"));
    _error->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(_error);
    errorLayout->addSpacing(16);
    _retry = new QPushButton(tr("Retry"), _errorPage);
    // Retry does nothing until showError has stored a callback.
    connect(_retry, &QPushButton::clicked, this, [this] {
        if (_onRetry)
            _onRetry();
    });
    errorLayout->addWidget(_retry, 0, Qt::AlignCenter);
    errorLayout->addStretch(1);
    _states->addWidget(_errorPage);

    _message = plainLabel(QString(), TextLook{14, AppColors::secondaryText()}, _states);
    _message->setObjectName(QStringLiteral("pageMessage"));
    _message->setAlignment(Qt::AlignCenter);
    _states->addWidget(_message);

    // A resizable widget with horizontal scrolling off makes the column take the viewport's width
    // and scroll only vertically.
    _scroll = new QScrollArea;
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("referenceColumn"));
    column->setStyleSheet(QStringLiteral("#referenceColumn { background: transparent; }"));
    _columnLayout = new QVBoxLayout(column);
    _columnLayout->setContentsMargins(_look.columnMargins);
    if (_look.columnSpacing >= 0)
        _columnLayout->setSpacing(_look.columnSpacing);
    // The trailing stretch keeps content at the top; showContent inserts at index 0 so the stretch
    // always stays last.
    _columnLayout->addStretch(1);
    _scroll->setWidget(column);
    _scroll->viewport()->setAutoFillBackground(false);
    auto *readable = new ReadableWidth(_scroll, _look.readableWidth);
    // Insets from ReadableWidth replace the column margins, truncated to whole pixels, so the
    // content stays within readableWidth on wide windows.
    readable->setInsetsHandler([this](const QMarginsF &insets) {
        _columnLayout->setContentsMargins(int(insets.left()), int(insets.top()), int(insets.right()),
                                          int(insets.bottom()));
    }, QMarginsF(_look.columnMargins));
    _contentPage = readable;
    _states->addWidget(readable);
    // Every frame starts on the spinner until a show method is called.
    showLoading();
}

void ReferencePageFrame::showLoading()
{
    _states->setCurrentWidget(_spinnerPage);
}

void ReferencePageFrame::showError(const QString &message, std::function<void()> retry)
{
    _error->setText(message);
    _onRetry = std::move(retry);
    _states->setCurrentWidget(_errorPage);
}

void ReferencePageFrame::showMessage(const QString &message)
{
    _message->setText(message);
    _states->setCurrentWidget(_message);
}

void ReferencePageFrame::showContent(QWidget *content)
{
    // The old position is read before the old content is deleted and restored after the new one is
    // inserted; it is 0 when keepsScroll is off or nothing was shown. A position of 400 comes back
    // as 400 only if the new column is tall enough, otherwise the bar clamps it.
    const int scrolled = _look.keepsScroll && _content ? _scroll->verticalScrollBar()->value() : 0;
    // Deleting both earlier widgets keeps a single content shown at a time; the QPointers are null
    // on first use, so these deletes then do nothing.
    delete _fullContent;
    delete _content;
    _content = content;
    _columnLayout->insertWidget(0, content);
    _states->setCurrentWidget(_contentPage);
    if (_look.keepsScroll)
        _scroll->verticalScrollBar()->setValue(scrolled);
}

void ReferencePageFrame::showFullContent(QWidget *content)
{
    delete _content;
    delete _fullContent;
    _fullContent = content;
    // Full content becomes its own page of the stack instead of going into the column, so it sizes
    // and scrolls itself across the whole width.
    _states->addWidget(content);
    _states->setCurrentWidget(content);
}

bool ReferencePageFrame::isLoading() const
{
    return _states->currentWidget() == _spinnerPage;
}

QString ReferencePageFrame::errorText() const
{
    // The text is returned only while the error page is current; after another page is shown this
    // is empty even though the label still holds it.
    return _states->currentWidget() == _errorPage ? _error->text() : QString();
}

QString ReferencePageFrame::messageText() const
{
    return _states->currentWidget() == _message ? _message->text() : QString();
}

void ReferencePageFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = isWideLayout(this);
    // onWideChanged fires only on a change; _wide starts false, so the first resize into a wide
    // window fires it once.
    if (wide == _wide)
        return;
    _wide = wide;
    if (onWideChanged)
        onWideChanged();
}

} // namespace kestrine
