#pragma once

#include "foundation/logging_service.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace kestrine {

class ReferenceSearchLink;
class ReferenceSearchableBody;

// The frame of a reference page: in full form an app bar with a back arrow and the centred
// title; embedded (in a side pane) none. It shows a spinner while loading, the failure message
// with "Retry", a centred message, or the page's content in a scrolling column of readable
// width. onWideChanged runs when the window crosses the wide-layout width, so the page can lay
// its content out again.
class ReferencePageFrame final : public QWidget
{
    Q_OBJECT

public:
    // How the content column is laid out.
    struct Look
    {
        int readableWidth = 760;
        QMargins columnMargins{16, 16, 16, 16};
        // The spacing between the column's widgets; the style's when negative.
        int columnSpacing = -1;
        // showContent keeps the scroll position of the content it replaces.
        bool keepsScroll = false;
        // The spinner's arc; the accent colour when unset.
        std::optional<QColor> spinnerColour;
    };

    struct Search
    {
        QString priorityFaction;
        QString initialQuery;
        std::shared_ptr<ReferenceSearchLink> link;
        // The search bar's readable width; 760 when 0.
        int maxWidth;
    };

    // A page with a search bar over its content.
    ReferencePageFrame(const QString &title, bool embedded, Search search = {}, QWidget *parent = nullptr);
    // A page without a search bar.
    ReferencePageFrame(const QString &title, bool embedded, QWidget *parent, Look look);

    // The mission pages' look: within 1080, 8 above and below, no spacing, keeping the scroll.
    [[nodiscard]] static Look missionLook();

    void showLoading();
    void showError(const QString &message, std::function<void()> retry);
    void showMessage(const QString &message);
    // Takes the content; its column scrolls.
    void showContent(QWidget *content);
    // Takes content that scrolls and sizes itself, shown across the full width.
    void showFullContent(QWidget *content);

    [[nodiscard]] bool isEmbedded() const { return _embedded; }
    [[nodiscard]] ReferenceSearchableBody *searchBody() const { return _body; }
    [[nodiscard]] QScrollArea *scrollArea() const { return _scroll; }
    [[nodiscard]] QWidget *content() const { return _content ? _content.data() : _fullContent.data(); }
    [[nodiscard]] bool isLoading() const;
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] QString messageText() const;
    [[nodiscard]] bool isWide() const { return _wide; }

    std::function<void()> onWideChanged;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ReferencePageFrame(const QString &title, bool embedded, std::optional<Search> search, Look look,
                       QWidget *parent);

    bool _embedded;
    Look _look;
    ReferenceSearchableBody *_body;
    QStackedWidget *_states;
    QWidget *_spinnerPage;
    QWidget *_errorPage;
    QLabel *_error;
    QPushButton *_retry;
    QLabel *_message;
    QScrollArea *_scroll;
    QVBoxLayout *_columnLayout;
    QWidget *_contentPage;
    QPointer<QWidget> _fullContent;
    QPointer<QWidget> _content;
    std::function<void()> _onRetry;
    bool _wide = false;
};

// Loads a page's data into its frame: the spinner, then present(data) while the frame lives; a
// failure is logged as "Error loading <what>: <error>" and shown as "Failed to load <what>", with
// ": <error>" when withError, and "Retry".
template <typename Data>
QCoro::Task<> loadIntoFrame(QPointer<ReferencePageFrame> frame, QCoro::Task<Data> load, QString what,
                            std::function<void(const Data &)> present, std::function<void()> retry, bool withError)
{
    frame->showLoading();
    QString failure;
    try {
        Data data = co_await std::move(load);
        if (frame)
            present(data);
        co_return;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    LoggingService::error(QStringLiteral("Error loading ") + what + QStringLiteral(": ") + failure);
    if (frame)
        frame->showError(QStringLiteral("Failed to load ") + what + (withError ? QStringLiteral(": ") + failure : QString()),
                         std::move(retry));
}

// loadIntoFrame for a page: page->present(data) while the page lives, page->reload() on "Retry".
template <typename Page, typename Data>
[[nodiscard]] QCoro::Task<> loadPage(Page *page, void (Page::*present)(const Data &), ReferencePageFrame *frame,
                                     QCoro::Task<Data> load, QString what, bool withError = true)
{
    QPointer<Page> self(page);
    std::function<void(const Data &)> shown = [self, present](const Data &data) {
        if (self)
            (self.data()->*present)(data);
    };
    std::function<void()> retry = [self] {
        if (self)
            self->reload();
    };
    return loadIntoFrame<Data>(frame, std::move(load), std::move(what), std::move(shown), std::move(retry), withError);
}

// The reference page colour as a style sheet background.
[[nodiscard]] QString referencePageBackground();

} // namespace kestrine
