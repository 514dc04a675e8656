/*
 * Exercises FeedbackService against a local fake HTTP server. Each test builds a service aimed at
 * the server's /v1/feedback path and sets the canned answer the server returns. It then runs
 * submitFeedback and inspects both the returned result and the JSON body the server recorded.
 * Other tests drive the timeout with a manual clock, and one writes a real log file to check the
 * attached, redacted excerpt. The static buildLogExcerpt and trimToMetadataLimit helpers are also
 * called directly with crafted inputs and exact sizes.
 */
#include "settings/feedback_service.h"

#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/started_task.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"
#include "support/test_files.h"

#include "foundation/log_file_writer.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using test::FakeHttpServer;
using test::FakeResponse;

// Only checked for presence in the Authorization header and absence from the body and from log
// records; nothing depends on its content.
const QString kDummyToken = QStringLiteral("fbk_test0123456789abcdef0123456789abcdef");

class FeedbackServiceTest : public ::testing::Test
{
protected:
    // service is declared after server, so the server exists and its baseUrl is valid when the
    // endpoint URL is resolved here.
    FeedbackServiceTest()
        : service(server.baseUrl().resolved(QUrl(QStringLiteral("/v1/feedback"))), kDummyToken)
    {
        // The closure reads answer at each request rather than at registration, so assigning
        // answer later in a test changes what the next submission receives.
        server.on("/v1/feedback", [this](const test::RecordedRequest &) { return answer; });
    }

    FeedbackSubmitResult submit(bool attachLogs, const QString &message, FeedbackKind kind,
                                const QString &title = QString())
    {
        // runTask blocks the test until the coroutine completes, so the result reflects the
        // server's reply or the service's own failure handling.
        return test::runTask(service.submitFeedback(attachLogs, message, kind, title));
    }

    // Precondition: at least one request has been recorded, since last() needs a non-empty list.
    [[nodiscard]] Json lastBody() const
    {
        return Json::parse(server.requests().last().body.toStdString());
    }

    // Declared first, so it is constructed before and destroyed after the server and the service.
    ScopedServices services;
    FakeHttpServer server;
    // The default reply is an empty object with status 201, which the status table below treats as
    // success.
    FakeResponse answer = FakeResponse::json(Json::object(), 201);
    FeedbackService service;
};

TEST_F(FeedbackServiceTest, EachAnswerStatusGivesItsResult)
{
    // One row per HTTP status: whether the submit succeeds, whether feedbackClosed is set (only
    // 403 sets it), and the exact message shown to the user; 402, 404 and 500 share one fallback
    // text.
    struct Case
    {
        int status;
        bool success;
        bool closed;
        const char *message;
    } cases[] = {
        {200, true, false, "Thanks! Your feedback has been sent."},
        {201, true, false, "Thanks! Your feedback has been sent."},
        {401, false, false, "Feedback could not be sent (auth error)."},
        {403, false, true, "Feedback is not being accepted at the moment."},
        {413, false, false, "Your message is too long. Please shorten it."},
        {422, false, false, "Your message could not be sent. Please try again."},
        {429, false, false, "You are sending feedback too quickly. Please try again shortly."},
        {402, false, false, "Could not send feedback. Please try again later."},
        {404, false, false, "Could not send feedback. Please try again later."},
        {500, false, false, "Could not send feedback. Please try again later."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // FakeResponse::error is used even for 200 and 201, so each row's outcome follows the
        // status code.
        answer = FakeResponse::error(c.status);
        const FeedbackSubmitResult result = submit(false, QStringLiteral("It works"), FeedbackKind::freeform);
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(result.feedbackClosed, c.closed);
        EXPECT_EQ(result.message, QString::fromLatin1(c.message));
    }
    // Only the last of the ten requests is checked for method and headers; the bearer value must
    // be the token passed to the constructor.
    const test::RecordedRequest &request = server.requests().last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + kDummyToken.toUtf8());
    EXPECT_EQ(request.header("Content-Type"), "application/json");
}

TEST_F(FeedbackServiceTest, BodyKeepsTheLimitsAndOptionalKeys)
{
    // Text that is only whitespace is rejected before any network call, so the server records
    // nothing even though logs were requested.
    const FeedbackSubmitResult blank = submit(true, QStringLiteral("   \n "), FeedbackKind::bug);
    EXPECT_FALSE(blank.success);
    EXPECT_EQ(blank.message, QStringLiteral("Please enter your feedback first."));
    EXPECT_TRUE(server.requests().isEmpty());

    // Worked limits: one leading space plus 4001 'm' is trimmed to 4001 characters and then cut to
    // 4000, which shows trimming happens before cutting; the 81-character title is cut to an
    // 80-character subject.
    submit(true, QStringLiteral(" ") + QString(4001, u'm'), FeedbackKind::feature, QString(81, u't'));
    Json body = lastBody();
    EXPECT_EQ(body["body"].get<std::string>(), std::string(4000, 'm'));
    EXPECT_EQ(body["kind"], "feature");
    EXPECT_EQ(body["subject"].get<std::string>(), std::string(80, 't'));
    // Without a registered controller nobody is named.
    EXPECT_FALSE(body.contains("player_ref"));
    // attachLogs was true here, yet no recent_logs key appears; logs are seen attached only in the
    // bug-report test, where a log file has been written.
    EXPECT_FALSE(body["client_metadata"].contains("recent_logs"));
    EXPECT_EQ(body["client_metadata"]["platform"], "linux");
    EXPECT_TRUE(body["client_metadata"].contains("os_version"));

    // A title that is blank after trimming removes the subject key entirely instead of sending an
    // empty string.
    submit(false, QStringLiteral("x"), FeedbackKind::freeform, QStringLiteral("   "));
    body = lastBody();
    EXPECT_FALSE(body.contains("subject"));
    // Pins the serialized key order: body must come first and client_metadata last.
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys.front(), "body");
    EXPECT_EQ(keys.back(), "client_metadata");
}

TEST_F(FeedbackServiceTest, SilentServerGivesTheConnectionMessageAfterTwentySeconds)
{
    test::ManualClock manualClock;
    // Time is moved by hand, so the 20-second limit is reached without real waiting.
    ScopedClockOverride clockOverride{manualClock};
    // The request stays open forever, so only the timeout can end the task.
    answer = FakeResponse::neverAnswer();
    test::LogCapture capture;
    test::StartedTask<FeedbackSubmitResult> sending(
        service.submitFeedback(false, QStringLiteral("Hello"), FeedbackKind::freeform, QString()));
    // The clock is advanced only after the request has reached the server.
    ASSERT_TRUE(test::pumpUntil([&] { return server.requests().size() == 1; }));
    // At 19 seconds the task must still be pending; the next one-second advance brings the total
    // to exactly 20 and must end it.
    manualClock.advance(std::chrono::seconds(19));
    test::processEvents();
    EXPECT_FALSE(sending.done());
    manualClock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(sending.finish());
    const FeedbackSubmitResult result = sending.value();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, QStringLiteral("Could not send feedback. Please check your connection."));
    // The timeout is also logged at Severe level with a fixed first message.
    ASSERT_FALSE(capture.messages(LogLevel::Severe).isEmpty());
    EXPECT_EQ(capture.messages(LogLevel::Severe).first(), QStringLiteral("Error submitting feedback"));
}

TEST_F(FeedbackServiceTest, BugReportCarriesTheRedactedLogAndNoSecretIsLogged)
{
    test::TempDataDir dir;
    // Restarting logging inside the temporary data directory gives a fresh log file; the wait
    // ensures the file writer exists before any line is written.
    LoggingService::shutdown();
    LoggingService::initialize();
    ASSERT_TRUE(test::pumpUntil([] { return LoggingService::fileWriter() != nullptr; }));
    auto writer = LoggingService::fileWriter();
    LoggingService::warning(QStringLiteral("[Probe] early warning"));
    // 400 filler lines of more than 60 characters each push the log well past the 12,000-character
    // excerpt, so the early warning can survive only through the earlier warnings/errors section.
    for (int i = 0; i < 400; ++i)
        LoggingService::info(QStringLiteral("[Probe] filler line %1 ").arg(i) + QString(40, u'f'));
    // The value after token= must become <redacted> while the following v=1 parameter is kept.
    LoggingService::info(QStringLiteral("[Probe] fetching https://h/x?token=s3cret&v=1"));
    // Waiting for an idle writer ensures every line is on disk before the service reads the log.
    ASSERT_TRUE(test::pumpUntil([&] { return writer->isIdle(); }));

    // Capture starts after the log is written, so the records checked below are only those emitted
    // while submitting.
    test::LogCapture capture;
    const FeedbackSubmitResult result = submit(true, QStringLiteral("It broke"), FeedbackKind::bug);
    EXPECT_TRUE(result.success);
    const Json body = lastBody();
    ASSERT_TRUE(body["client_metadata"].contains("recent_logs"));
    const QString logs = QString::fromStdString(body["client_metadata"]["recent_logs"].get<std::string>());
    // Expected shape: the earlier warnings/errors header, the warning with its level and logger
    // prefix, then the recent-log header before the tail.
    EXPECT_TRUE(logs.startsWith(QStringLiteral("--- earlier warnings/errors ---\n")));
    EXPECT_TRUE(logs.contains(QStringLiteral("[WARNING] Kestrine: [Probe] early warning\n--- recent log ---\n")));
    EXPECT_TRUE(logs.contains(QStringLiteral("token=<redacted>&v=1")));
    EXPECT_FALSE(logs.contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(logs.contains(kDummyToken));
    // The serialized client_metadata must stay within 15,500 characters.
    EXPECT_LE(body["client_metadata"].dump().size(), 15500u);
    // No record logged during submission may contain the token or the Content-Type value, which
    // keeps request headers out of the log.
    for (const LogRecord &record : capture.records()) {
        EXPECT_FALSE(record.message.contains(kDummyToken)) << record.message.toStdString();
        EXPECT_FALSE(record.message.contains(QStringLiteral("application/json")));
    }
    // Logging is shut down again so it stops writing into the temporary directory.
    LoggingService::shutdown();
}

TEST(FeedbackLogExcerpt, KeepsWholeLogsAndCutsLongOnesAtLineStarts)
{
    // 11,999 'a' plus a newline is exactly 12,000 characters and comes back unchanged, so the
    // limit is inclusive.
    const QString exact = QString(11999, u'a') + u'\n';
    EXPECT_EQ(FeedbackService::buildLogExcerpt(exact), exact);

    // No warnings in the older part: the last 12,000 characters from a line start.
    QString plain;
    // Builds more than 20,000 characters of info lines; with no warnings, the excerpt must be a
    // suffix of at most 12,000 characters that starts at a line start, not mid-line.
    while (plain.size() < 20000)
        plain += QStringLiteral("2026-01-01T00:00:00 [INFO] Kestrine: line ") + QString::number(plain.size()) + u'\n';
    const QString excerpt = FeedbackService::buildLogExcerpt(plain);
    EXPECT_LE(excerpt.size(), 12000);
    EXPECT_TRUE(plain.endsWith(excerpt));
    EXPECT_TRUE(excerpt.startsWith(QStringLiteral("2026-01-01T00:00:00 [INFO]")));

    // 12,001 characters with no newline exceeds the limit, so the text is not returned whole.
    const QString over = QString(12000, u'b') + u'c';
    EXPECT_NE(FeedbackService::buildLogExcerpt(over), over);
}

TEST(FeedbackLogExcerpt, EarlierIssueLinesStayWithinTheirBudget)
{
    QString log;
    // Forty Severe lines of over 400 characters each come first, then quiet info lines up to
    // 30,000 characters, so every issue lies in the older part, outside the recent tail.
    for (int i = 0; i < 40; ++i)
        log += QStringLiteral("t%1 [SEVERE] Kestrine: failure %1 ").arg(i, 2, 10, QChar(u'0')) + QString(400, u'x') + u'\n';
    while (log.size() < 30000)
        log += QStringLiteral("t [INFO] Kestrine: quiet\n");
    const QString excerpt = FeedbackService::buildLogExcerpt(log);
    // Exactly one recent-log separator must split the excerpt into the issues part and the tail.
    const QStringList parts = excerpt.split(QStringLiteral("\n--- recent log ---\n"));
    ASSERT_EQ(parts.size(), 2);
    // mid(1) drops the header line of the issues part.
    const QStringList issues = parts[0].split(u'\n').mid(1);
    // Each line is cut to 300 characters; 51 + 8 × 301 fits 2,500, a ninth does not.
    ASSERT_EQ(issues.size(), 8);
    // The kept lines are t32 through t39 in log order, so the budget is filled from the newest
    // issue backwards.
    EXPECT_TRUE(issues.first().startsWith(QStringLiteral("t32 [SEVERE]")));
    EXPECT_TRUE(issues.last().startsWith(QStringLiteral("t39 [SEVERE]")));
    EXPECT_EQ(issues.first().size(), 300);
}

TEST(FeedbackMetadataLimit, HalvesTheLogAndDropsAShortOne)
{
    Json metadata = Json::object();
    metadata["platform"] = "linux";
    // overhead is the dump size with an empty recent_logs, so padding recent_logs with 15501 -
    // overhead characters makes the whole dump exactly 15,501, one over the limit.
    const std::size_t overhead = Json({{"platform", "linux"}, {"recent_logs", ""}}).dump().size();
    metadata["recent_logs"] = std::string(15501 - overhead, 'l');
    ASSERT_EQ(metadata.dump().size(), 15501u);
    Json trimmed = FeedbackService::trimToMetadataLimit(metadata);
    // Over the limit, the log is halved with rounding up: (15501 - overhead + 1) / 2 characters
    // remain.
    EXPECT_EQ(trimmed["recent_logs"].get<std::string>().size(), (15501 - overhead + 1) / 2);

    // At exactly 15,500 the metadata comes back unchanged.
    metadata["recent_logs"] = std::string(15500 - overhead, 'l');
    EXPECT_EQ(FeedbackService::trimToMetadataLimit(metadata), metadata);

    // When another field alone exceeds the limit, the short 900-character log is removed rather
    // than halved, and os_version keeps its full 16,000 characters.
    Json heavy = Json::object();
    heavy["os_version"] = std::string(16000, 'o');
    heavy["recent_logs"] = std::string(900, 'l');
    trimmed = FeedbackService::trimToMetadataLimit(heavy);
    EXPECT_FALSE(trimmed.contains("recent_logs"));
    EXPECT_EQ(trimmed["os_version"].get<std::string>().size(), 16000u);
}

} // namespace
} // namespace kestrine
