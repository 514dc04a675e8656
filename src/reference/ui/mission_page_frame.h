#pragma once

#include "foundation/logging_service.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace kestrine {

// The frame of a mission page: in full form an app bar with a back arrow and the centred title;
// embedded none. It shows a spinner, the failure text with "Retry", a centred message, or the
// content in one scrolling column (within 1080 on wide windows). onWideChanged runs when the
// window crosses the wide-layout width, so the page can lay its content out again.
class MissionPageFrame final : public QWidget
{
    Q_OBJECT

public:
    MissionPageFrame(const QString &title, bool embedded, QWidget *parent = nullptr);

    void showLoading();
    void showError(const QString &message, std::function<void()> retry);
    void showMessage(const QString &message);
    // Takes the content; its column scrolls.
    void showContent(QWidget *content);

    [[nodiscard]] bool isLoading() const;
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] QString messageText() const;
    [[nodiscard]] QWidget *content() const { return _content; }
    [[nodiscard]] QScrollArea *scrollArea() const { return _scroll; }
    [[nodiscard]] bool isWide() const { return _wide; }

    std::function<void()> onWideChanged;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QStackedWidget *_states;
    QWidget *_spinnerPage;
    QWidget *_errorPage;
    QLabel *_error;
    QPushButton *_retry;
    QLabel *_message;
    QScrollArea *_scroll;
    QVBoxLayout *_columnLayout;
    QWidget *_contentPage;
    QPointer<QWidget> _content;
    std::function<void()> _onRetry;
    bool _wide = false;
};

// Loads a mission page's data into its frame: the spinner, then present(data) while the page
// lives; a failure is logged as "Error loading <what>: " and shown as "Failed to load <what>: ",
// each followed by the error, with "Retry".
template <typename Data>
QCoro::Task<> loadIntoMissionFrame(QPointer<MissionPageFrame> frame, QCoro::Task<Data> load, QString what,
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
    LoggingService::error(QStringLiteral("Error loading ") + what + QStringLiteral(": ") + failure);
    if (frame)
        frame->showError(QStringLiteral("Failed to load ") + what + QStringLiteral(": ") + failure, std::move(retry));
}

} // namespace kestrine
