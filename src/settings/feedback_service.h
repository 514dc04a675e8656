#pragma once

#include "foundation/json.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QFileInfo;

namespace kestrine {

class HttpClient;

enum class FeedbackKind { bug, feature, freeform };

// "bug", "feature" or "freeform", as sent.
[[nodiscard]] QString feedbackKindValue(FeedbackKind kind);
[[nodiscard]] QString feedbackFormTitle(FeedbackKind kind);
[[nodiscard]] QString feedbackMessageHint(FeedbackKind kind);

struct FeedbackSubmitResult
{
    bool success = false;
    QString message;
    // The service answered that it is not accepting feedback.
    bool feedbackClosed = false;
};

// Sends problem reports, feature requests and general feedback to the maker's feedback service
// with its bearer token. A report of kind bug may carry a redacted excerpt of the recent log.
// Never throws: a refused, failed or timed-out send becomes a result with the user's message. The
// token and the request headers are never logged.
class FeedbackService final
{
public:
    static constexpr std::chrono::seconds kSendTimeout{20};
    static constexpr std::chrono::seconds kPlayerRefTimeout{2};
    static constexpr int kMaxBody = 4000;
    static constexpr int kMaxSubject = 80;
    static constexpr int kMetadataLimitBytes = 15500;
    static constexpr int kMinLogTextToHalve = 500;
    static constexpr qint64 kLogReadBytes = 524288;
    static constexpr int kExcerptWhole = 12000;
    static constexpr int kExcerptTail = 9500;
    static constexpr int kIssueLinesBudget = 2500;
    static constexpr int kIssueLineMax = 300;

    // endpoint: the whole address of "/v1/feedback".
    FeedbackService(QUrl endpoint, QString token);
    ~FeedbackService();

    // The service of the loaded ".env" configuration.
    [[nodiscard]] static std::shared_ptr<FeedbackService> fromEnvironment();

    QCoro::Task<FeedbackSubmitResult> submitFeedback(bool attachLogs, QString message, FeedbackKind kind,
                                                     QString title);

    // The log itself up to 12,000 characters; otherwise the recent tail from a line start, with
    // earlier WARNING and SEVERE lines in front when there are any.
    [[nodiscard]] static QString buildLogExcerpt(const QString &log);
    // Halves "recent_logs" from its front until the metadata's JSON is at most 15,500 bytes, and
    // drops it once it is 500 characters or shorter.
    [[nodiscard]] static Json trimToMetadataLimit(Json metadata);
    // The last maxBytes bytes of the file as UTF-8, malformed sequences replaced.
    [[nodiscard]] static QString readTail(const QString &path, qint64 maxBytes);

private:
    static QCoro::Task<Json> buildClientMetadata(bool includeLogs);
    static QCoro::Task<std::optional<QString>> resolvePlayerRef();
    static QCoro::Task<std::optional<QString>> recentLogTail();
    static FeedbackSubmitResult resultFor(int status, const QString &kind);

    QUrl _endpoint;
    QString _token;
    std::unique_ptr<HttpClient> _http;
};

} // namespace kestrine
