/*
 * Builds user feedback as JSON, posts it to the configured endpoint and turns the reply status
 * into a message for the user. submitFeedback drives the flow. It trims the input and collects
 * client metadata through buildClientMetadata. For bug reports with logs attached, that step reads
 * the newest log files off the calling thread, redacts them and cuts them to an excerpt.
 * submitFeedback then looks up the signed-in account id and sends one POST with the bearer token.
 * The metadata's JSON is held under 15,500 bytes by halving the log text, and the small free
 * functions give each kind's wire value, form title and hint.
 */
#include "settings/feedback_service.h"

#include "settings/settings_links.h"

#include "app/app_controller.h"
#include "app/time_limit.h"
#include "foundation/http_client.h"
#include "foundation/log_export_service.h"
#include "foundation/logging_service.h"
#include "foundation/off_thread.h"
#include "foundation/services.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace kestrine {

namespace {

// Marks the WARNING and SEVERE lines gathered from before the recent tail. Its length and the next
// heading's are counted in kHeadingsLength, so changing either text means changing that constant.
const QString kEarlierHeading = QStringLiteral("--- earlier warnings/errors ---");
const QString kRecentHeading = QStringLiteral("--- recent log ---");
// The two heading lines with their line breaks.
constexpr int kHeadingsLength = 51;

// The tail advanced to just after its first line break, unless it has none or that break ends it.
QString fromLineStart(const QString &tail)
{
    // Example: a tail cut mid-line, "ine one", newline, "line two", becomes "line two", dropping
    // the partial first line. A tail whose only break is its final character is returned whole, so
    // nothing is lost.
    const qsizetype lineBreak = tail.indexOf(u'\n');
    if (lineBreak < 0 || lineBreak == tail.size() - 1)
        return tail;
    return tail.mid(lineBreak + 1);
}

// The tail of the newest file, completed from the second one up to the read limit.
QString readNewestLogs(QString newest, QString second)
{
    // Reads up to kLogReadBytes from the end of the newest file. If the decoded text is shorter
    // than that, the shortfall, counted in its characters, becomes the byte limit for the second
    // file's tail. That tail is put in front so the text stays oldest first. Either read throws if
    // its file cannot be opened.
    QString read = FeedbackService::readTail(newest, FeedbackService::kLogReadBytes);
    if (read.size() < FeedbackService::kLogReadBytes && !second.isEmpty())
        read.prepend(FeedbackService::readTail(second, FeedbackService::kLogReadBytes - read.size()));
    return read;
}

void logUnreadableLogs(const QString &error)
{
    // Only a debug line: an unreadable log leaves the report without logs rather than failing it.
    LoggingService::debug([error] { return QStringLiteral("Could not read logs for feedback: ") + error; });
}

qsizetype jsonBytes(const Json &value)
{
    // Size of the compact JSON text in bytes, the measure trimToMetadataLimit holds under
    // kMetadataLimitBytes.
    return static_cast<qsizetype>(value.dump().size());
}

} // namespace

QString feedbackKindValue(FeedbackKind kind)
{
    // Any value not matched, freeform included, falls through to "freeform".
    switch (kind) {
    case FeedbackKind::bug:
        return QStringLiteral("bug");
    case FeedbackKind::feature:
        return QStringLiteral("feature");
    case FeedbackKind::freeform:
        break;
    }
    return QStringLiteral("freeform");
}

QString feedbackFormTitle(FeedbackKind kind)
{
    // The same fallthrough as feedbackKindValue: anything but bug or feature gets the general
    // title.
    switch (kind) {
    case FeedbackKind::bug:
        return QStringLiteral("Report Bug");
    case FeedbackKind::feature:
        return QStringLiteral("Request Feature");
    case FeedbackKind::freeform:
        break;
    }
    return QStringLiteral("Send Feedback");
}

QString feedbackMessageHint(FeedbackKind kind)
{
    switch (kind) {
    case FeedbackKind::bug:
        return QStringLiteral("Describe the problem and what you were doing when it happened.");
    case FeedbackKind::feature:
        return QStringLiteral("Describe the feature or improvement you would like to see.");
    case FeedbackKind::freeform:
        break;
    }
    return QStringLiteral("Share your thoughts, questions, or anything else.");
}

// The client is given no base address; each request carries the full endpoint as its target.
FeedbackService::FeedbackService(QUrl endpoint, QString token)
    : _endpoint(std::move(endpoint))
    , _token(std::move(token))
    , _http(std::make_unique<HttpClient>(QUrl(), kSendTimeout))
{
}

FeedbackService::~FeedbackService() = default;

std::shared_ptr<FeedbackService> FeedbackService::fromEnvironment()
{
    const SettingsLinks links = SettingsLinks::fromEnvironment();
    return std::make_shared<FeedbackService>(links.feedbackEndpoint(), links.feedbackToken);
}

QCoro::Task<FeedbackSubmitResult> FeedbackService::submitFeedback(bool attachLogs, QString message,
                                                                  FeedbackKind kind, QString title)
{
    // Whitespace-only input counts as empty and returns at once, before any metadata or network
    // work.
    const QString body = message.trimmed();
    if (body.isEmpty())
        co_return FeedbackSubmitResult{false, QStringLiteral("Please enter your feedback first."), false};
    const QString subject = title.trimmed();
    const QString kindValue = feedbackKindValue(kind);
    try {
        // Logs are attached only to bug reports, whatever attachLogs says for other kinds.
        const bool includeLogs = attachLogs && kind == FeedbackKind::bug;
        QCoro::Task<Json> building = buildClientMetadata(includeLogs);
        // Metadata, including any log reading, is fully awaited before the account lookup starts;
        // the two run one after the other.
        Json metadata = co_await std::move(building);
        QCoro::Task<std::optional<QString>> resolving = resolvePlayerRef();
        const std::optional<QString> playerRef = co_await std::move(resolving);

        Json request = Json::object();
        // Body and subject are cut to 4,000 and 80 characters; an empty subject is left out rather
        // than sent blank.
        request["body"] = body.left(kMaxBody).toStdString();
        request["kind"] = kindValue.toStdString();
        if (!subject.isEmpty())
            request["subject"] = subject.left(kMaxSubject).toStdString();
        // app_version is read here, before metadata is moved into the request below; after the
        // move it could no longer be read from metadata.
        if (metadata.contains("app_version") && metadata["app_version"].is_string())
            request["build_version"] = metadata["app_version"];
        if (playerRef)
            request["player_ref"] = playerRef->toStdString();
        request["client_metadata"] = std::move(metadata);

        HttpRequest post;
        post.method = "POST";
        post.target = _endpoint.toString();
        post.headers = {{"Authorization", "Bearer " + _token.toUtf8()},
                        {"Content-Type", "application/json"}};
        post.body = QByteArray::fromStdString(request.dump());
        post.timeout = kSendTimeout;
        QCoro::Task<HttpResponse> sending = _http->send(std::move(post));
        const HttpResponse response = co_await std::move(sending);
        // Status 0 means no HTTP reply arrived. Throwing sends it to the catch below, so it gets
        // the connection message and the client's error text is logged.
        if (response.status == 0)
            throw std::runtime_error(response.errorText.toStdString());
        co_return resultFor(response.status, kindValue);
    } catch (const std::exception &error) {
        // Any standard exception from metadata, lookup or send ends here, and only its message is
        // logged, not the request.
        LoggingService::error(QStringLiteral("Error submitting feedback"), error);
    }
    co_return FeedbackSubmitResult{false, QStringLiteral("Could not send feedback. Please check your connection."),
                                   false};
}

FeedbackSubmitResult FeedbackService::resultFor(int status, const QString &kind)
{
    // Only 200 and 201 count as success, and only 403 sets feedbackClosed. Any other code, other
    // 2xx ones included, logs an error and gives the generic retry message.
    switch (status) {
    case 200:
    case 201:
        LoggingService::info(QStringLiteral("Feedback submitted (%1)").arg(kind));
        return {true, QStringLiteral("Thanks! Your feedback has been sent."), false};
    case 401:
        LoggingService::error(QStringLiteral("Feedback token rejected (401)"));
        return {false, QStringLiteral("Feedback could not be sent (auth error)."), false};
    case 403:
        LoggingService::warning(QStringLiteral("Feedback endpoint not accepting submissions (403)"));
        return {false, QStringLiteral("Feedback is not being accepted at the moment."), true};
    case 413:
        LoggingService::warning(QStringLiteral("Feedback payload too large (413)"));
        return {false, QStringLiteral("Your message is too long. Please shorten it."), false};
    case 422:
        LoggingService::warning(QStringLiteral("Feedback payload rejected (422)"));
        return {false, QStringLiteral("Your message could not be sent. Please try again."), false};
    case 429:
        LoggingService::warning(QStringLiteral("Feedback rate-limited (429)"));
        return {false, QStringLiteral("You are sending feedback too quickly. Please try again shortly."), false};
    default:
        break;
    }
    LoggingService::error(QStringLiteral("Feedback submit failed (%1)").arg(status));
    return {false, QStringLiteral("Could not send feedback. Please try again later."), false};
}

QCoro::Task<Json> FeedbackService::buildClientMetadata(bool includeLogs)
{
    Json metadata = Json::object();
    // The platform is fixed as linux; os_version comes from the system info.
    metadata["platform"] = "linux";
    metadata["os_version"] = SystemInfo::current().osVersion.toStdString();
    try {
        // Package details are optional. If reading them throws, app_version and build_number are
        // left out, and submitFeedback then sends no build_version.
        const PackageInfo package = PackageInfo::current();
        if (!package.version.isEmpty())
            metadata["app_version"] = package.version.toStdString();
        if (!package.buildNumber.isEmpty())
            metadata["build_number"] = package.buildNumber.toStdString();
    } catch (const std::exception &) {
    }
    if (includeLogs) {
        QCoro::Task<std::optional<QString>> reading = recentLogTail();
        const std::optional<QString> logs = co_await std::move(reading);
        // An empty or missing excerpt adds no recent_logs key.
        if (logs && !logs->isEmpty())
            metadata["recent_logs"] = logs->toStdString();
    }
    // Trimming runs last, so the size check covers every key, logs included.
    co_return trimToMetadataLimit(std::move(metadata));
}

QCoro::Task<std::optional<QString>> FeedbackService::resolvePlayerRef()
{
    try {
        // Each step may come up empty. No registered controller, no account service, no user, a
        // non-object user, a missing or empty localId, or any thrown exception all give no
        // player_ref.
        AppController *controller = Services::tryFind<AppController>();
        FirebaseRestService *account = controller ? controller->firebaseService() : nullptr;
        if (!account)
            co_return std::nullopt;
        QCoro::Task<std::optional<Json>> lookup = account->getCurrentUser();
        // The outer optional is the time limit's result and the inner one the lookup's own; both
        // must hold a value.
        const std::optional<std::optional<Json>> user =
            co_await withinTimeLimit(std::move(lookup), kPlayerRefTimeout, nullptr);
        if (!user || !*user || !(**user).is_object())
            co_return std::nullopt;
        const Json &record = **user;
        if (!record.contains("localId") || !record["localId"].is_string())
            co_return std::nullopt;
        const QString id = QString::fromStdString(record["localId"].get<std::string>());
        if (!id.isEmpty())
            co_return id;
    } catch (const std::exception &) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> FeedbackService::recentLogTail()
{
    try {
        QCoro::Task<QList<QFileInfo>> listing = LoggingService::exportLogFiles();
        const QList<QFileInfo> files = co_await std::move(listing);
        if (files.isEmpty())
            co_return std::nullopt;
        // Position 0 is taken as the newest file and position 1 as the one before it.
        const QString newest = files.at(0).filePath();
        const QString second = files.size() > 1 ? files.at(1).filePath() : QString();
        // File reading runs off the calling thread. A file that cannot be opened throws, lands in
        // the catch and gives no logs.
        auto reading = runOffThread(readNewestLogs, newest, second);
        const QString text = co_await std::move(reading);
        // The whole read text is redacted before the excerpt is cut, so every size in
        // buildLogExcerpt is of redacted text.
        co_return buildLogExcerpt(LoggingService::redact(text));
    } catch (const std::exception &error) {
        logUnreadableLogs(QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

QString FeedbackService::readTail(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error((QStringLiteral("Cannot open ") + path).toStdString());
    const qint64 length = file.size();
    // Example: a 600,000-byte file with maxBytes 524,288 is read from byte 75,712 to its end,
    // while a smaller file is read whole. The start offset can fall inside a multi-byte character,
    // which the decoder replaces.
    if (length > maxBytes)
        file.seek(length - maxBytes);
    const QByteArray bytes = file.read(std::min(maxBytes, length));
    file.close();
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

QString FeedbackService::buildLogExcerpt(const QString &log)
{
    if (log.size() <= kExcerptWhole)
        return log;
    // The tail is the last 9,500 characters moved to a line start. Head is all text before it, so
    // head plus tail is the whole log.
    const QString tail = fromLineStart(log.right(kExcerptTail));
    const QString head = log.left(log.size() - tail.size());
    static const QRegularExpression issueLine(QStringLiteral(R"(^\S+ \[(WARNING|SEVERE)\] )"));
    const QStringList lines = head.split(u'\n');
    QStringList collected;
    int total = kHeadingsLength;
    // Walks head from its last line backwards, so the most recent issue lines are kept, and
    // prepending restores oldest-first order. Each line costs its cut length plus a newline, on
    // top of 51 for the headings. The walk stops at the first line that would pass 2,500: with
    // 300-character lines that is after eight, since 51 + 8 × 301 = 2,459 and a ninth reaches
    // 2,760. The result stays within 2,500 + 9,500 = 12,000 characters.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (!issueLine.match(lines.at(i)).hasMatch())
            continue;
        const QString line = lines.at(i).left(kIssueLineMax);
        if (total + line.size() + 1 > kIssueLinesBudget)
            break;
        total += static_cast<int>(line.size()) + 1;
        collected.prepend(line);
    }
    if (collected.isEmpty())
        return fromLineStart(log.right(kExcerptWhole));
    return kEarlierHeading + u'\n' + collected.join(u'\n') + u'\n' + kRecentHeading + u'\n' + tail;
}

Json FeedbackService::trimToMetadataLimit(Json metadata)
{
    // Each pass keeps the second, newest half of the log text: 9,000 characters become 4,500, then
    // 2,250 and so on. Text of 500 characters or fewer is removed, and the loop stops even if the
    // rest is still over the limit. The loop also ends when no string recent_logs remains, so
    // metadata without logs comes back unchanged whatever its size.
    while (metadata.contains("recent_logs") && metadata["recent_logs"].is_string()
           && jsonBytes(metadata) > kMetadataLimitBytes) {
        const QString logs = QString::fromStdString(metadata["recent_logs"].get<std::string>());
        if (logs.size() <= kMinLogTextToHalve) {
            metadata.erase("recent_logs");
            break;
        }
        metadata["recent_logs"] = logs.mid(logs.size() / 2).toStdString();
    }
    return metadata;
}

} // namespace kestrine
