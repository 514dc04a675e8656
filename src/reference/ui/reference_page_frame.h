#pragma once

#include "foundation/logging_service.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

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
// with "Retry", or the page's content in a scrolling column of readable width.
class ReferencePageFrame final : public QWidget
{
    Q_OBJECT

public:
    struct Search
    {
        QString priorityFaction;
        QString initialQuery;
        std::shared_ptr<ReferenceSearchLink> link;
        // The search bar's readable width; 760 when 0.
        int maxWidth;
    };

    ReferencePageFrame(const QString &title, bool embedded, Search search = {}, QWidget *parent = nullptr);

    void showLoading();
    void showError(const QString &message, std::function<void()> retry);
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

private:
    bool _embedded;
    ReferenceSearchableBody *_body;
    QStackedWidget *_states;
    QWidget *_spinnerPage;
    QWidget *_errorPage;
    QLabel *_error;
    QPushButton *_retry;
    QScrollArea *_scroll;
    QVBoxLayout *_columnLayout;
    QWidget *_contentPage;
    QPointer<QWidget> _fullContent;
    QPointer<QWidget> _content;
    std::function<void()> _onRetry;
};

// Loads a page's data into its frame: the spinner, then present(data) while the page lives; a
// failure is logged as "Error loading <what>: " and shown as "Failed to load <what>: " with "Retry".
template <typename Data>
QCoro::Task<> loadIntoFrame(QPointer<ReferencePageFrame> frame, QCoro::Task<Data> load, QString what,
                            std::function<void(const Data &)> present, std::function<void()> retry)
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
    if (!frame)
        co_return;
    LoggingService::error(QStringLiteral("Error loading ") + what + QStringLiteral(": ") + failure);
    frame->showError(QStringLiteral("Failed to load ") + what + QStringLiteral(": ") + failure, std::move(retry));
}

// The reference page colour as a style sheet background.
[[nodiscard]] QString referencePageBackground();

} // namespace kestrine
