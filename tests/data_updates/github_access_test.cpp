/*
 * Exercises GitHubService's token handling and request fallback against FakeCodeHost, a local fake
 * server that records every request together with its headers. SetUp registers a FakeTokenSource
 * through Services, and each test then fills it with tokens and drives a service coroutine to
 * completion with runTask. The tests check the recorded Authorization headers, the call counts and
 * the error texts. Together they pin down the order of attempts: every token in turn, a second
 * pass over them, then one request without credentials, except that a rate-limit 403 ends the
 * sequence at once. Conditional commit lookups, repository existence checks and repository name
 * cleanup are also covered.
 */
#include "data_updates/github_service.h"

#include "fake_code_host.h"
#include "foundation/errors.h"
#include "foundation/services.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace Qt::StringLiterals;

namespace {

// Three distinct tokens, each longer than ten characters so the length filter keeps them all,
// which lets the order of use be read back from the Authorization headers.
const QString kTokenA = QStringLiteral("token-aaaaaaaa-1");
const QString kTokenB = QStringLiteral("token-bbbbbbbb-2");
const QString kTokenC = QStringLiteral("token-cccccccc-3");

class GitHubAccessTest : public ::testing::Test
{
protected:
    // A ScopedServices gives the test its own service registry for its lifetime, as the nested
    // empty one in the first test shows.
    ScopedServices services;
    std::shared_ptr<FakeTokenSource> tokenSource = std::make_shared<FakeTokenSource>();
    FakeCodeHost host;

    // Tests that want no tokens leave this source's list empty rather than unregistering it, so
    // the service still asks the source for tokens.
    void SetUp() override { Services::add<GithubTokenSource>(tokenSource); }

    // Returns the caught exception's text, or an empty string when the task succeeds, so a test
    // can assert on a failure without its own try block.
    QString failureOf(QCoro::Task<HttpResponse> task)
    {
        try {
            runTask(std::move(task));
        } catch (const std::exception &error) {
            return errorText(error);
        }
        return {};
    }

    // Collects, in send order, the Authorization header of every recorded request to path; a
    // request sent without credentials adds an empty entry, which is how the unauthenticated
    // attempt shows up.
    QList<QByteArray> authorizations(const QByteArray &path) const
    {
        QList<QByteArray> result;
        for (const RecordedRequest &request : host.server.requests()) {
            if (request.path == path)
                result.append(request.header("Authorization"));
        }
        return result;
    }
};

// The ten-character candidate is dropped and the eleven-character one kept; kTokenA comes from
// both the source and the settings, yet it appears in the list only once.
TEST_F(GitHubAccessTest, TokensShorterThanElevenCharactersAreDroppedAndEnvTokenAddedOnce)
{
    tokenSource->tokens = {QStringLiteral("0123456789"), QStringLiteral("0123456789a"), kTokenA};
    GitHubService service(host.settings(kTokenA));
    runTask(service.loadGithubTokens());
    EXPECT_EQ(service.tokens(), (QStringList{QStringLiteral("0123456789a"), kTokenA}));

    // The nested empty registry hides tokenSource, so only the settings token is left.
    ScopedServices none;
    GitHubService fallback(host.settings(kTokenB));
    runTask(fallback.loadGithubTokens());
    EXPECT_EQ(fallback.tokens(), QStringList{kTokenB}) << "no account service: the .env token alone";
}

TEST_F(GitHubAccessTest, NotFoundTriesEveryTokenTwiceThenUnauthenticatedAndNamesTheStatus)
{
    tokenSource->tokens = {kTokenA, kTokenB, kTokenC};
    GitHubService service(host.settings());
    LogCapture logs;
    const QString error = failureOf(service.getWithRateLimit(host.server.baseUrl().toString() + u"/missing"_s));
    EXPECT_TRUE(error.startsWith(QLatin1String("All authentication methods failed. Last error: Failed to fetch data: 404")))
        << error.toStdString();
    // Three tokens over two passes give six authenticated requests, plus one without a header:
    // seven in all, with index 3 holding the first token again and index 6 holding the empty
    // header.
    const QList<QByteArray> sent = authorizations("/missing");
    ASSERT_EQ(sent.size(), 7);
    EXPECT_EQ(sent[0], "token " + kTokenA.toUtf8());
    EXPECT_EQ(sent[3], "token " + kTokenA.toUtf8()) << "second pass restarts at the first token";
    EXPECT_TRUE(sent[6].isEmpty());

    // No captured log line may contain any of the tokens in clear text.
    for (const LogRecord &record : logs.records()) {
        for (const QString &token : {kTokenA, kTokenB, kTokenC})
            EXPECT_FALSE(record.message.contains(token)) << record.message.toStdString();
    }
}

TEST_F(GitHubAccessTest, TokensAreReloadedForTheSecondPassOnlyWhenFiveMinutesOld)
{
    ManualClock manualClock;
    ScopedClockOverride installed(manualClock);
    tokenSource->tokens = {kTokenA};
    GitHubService service(host.settings());
    runTask(service.loadGithubTokens());
    const QString address = host.server.baseUrl().toString() + u"/missing"_s;
    // calls is still 1 after the failed fetch: the second pass did not reload, because the tokens
    // loaded just before were fresh. After exactly five minutes they count as old, and the next
    // failure's second pass reloads them once.
    failureOf(service.getWithRateLimit(address));
    EXPECT_EQ(tokenSource->calls, 1);
    manualClock.advance(std::chrono::minutes(5));
    failureOf(service.getWithRateLimit(address));
    EXPECT_EQ(tokenSource->calls, 2);
}

TEST_F(GitHubAccessTest, NoTokensGoStraightToTheUnauthenticatedRequest)
{
    host.server.on("/ok", FakeResponse::json(Json{{"a", 1}}));
    GitHubService service(host.settings());
    // With an empty token list one request is sent without credentials; the single call shows the
    // source was still asked once, since nothing had loaded tokens before.
    const HttpResponse response = runTask(service.getWithRateLimit(host.server.baseUrl().toString() + u"/ok"_s));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(host.server.requestCount("/ok"), 1);
    EXPECT_EQ(tokenSource->calls, 1);
}

TEST_F(GitHubAccessTest, RateLimitEndsAtOnceButPlain403AndRefused401MoveOn)
{
    tokenSource->tokens = {kTokenA, kTokenB, kTokenC};
    const QByteArray authA = "token " + kTokenA.toUtf8();
    const QByteArray authB = "token " + kTokenB.toUtf8();
    // Token A is refused with 401, token B gets a 403 with no rate-limit headers, and anything
    // else succeeds, so the first call succeeds on the third token after three requests.
    host.server.on("/data", [authA, authB](const RecordedRequest &request) {
        if (request.header("Authorization") == authA)
            return FakeResponse::error(401);
        if (request.header("Authorization") == authB)
            return FakeResponse::error(403);
        return FakeResponse::json(Json{{"ok", true}});
    });
    GitHubService service(host.settings());
    const QString address = host.server.baseUrl().toString() + u"/data"_s;
    EXPECT_EQ(runTask(service.getWithRateLimit(address)).status, 200);
    EXPECT_EQ(authorizations("/data").size(), 3);
    // The next call starts from the token that worked, so it adds just one request: 3 + 1 = 4.
    EXPECT_EQ(runTask(service.getWithRateLimit(address)).status, 200);
    EXPECT_EQ(authorizations("/data").size(), 4) << "the working token stays current";

    // A 403 that reports zero remaining requests counts as rate limiting: the error is raised
    // after the first request, without trying the other tokens or the unauthenticated path.
    host.server.on("/limited", FakeResponse::error(403)
                                   .withHeader("x-ratelimit-remaining", "0")
                                   .withHeader("x-ratelimit-reset", "1700000000"));
    const QString error = failureOf(service.getWithRateLimit(host.server.baseUrl().toString() + u"/limited"_s));
    EXPECT_TRUE(error.startsWith(QLatin1String("GitHub rate limit exceeded. Resets at: "))) << error.toStdString();
    EXPECT_EQ(host.server.requestCount("/limited"), 1);
}

TEST_F(GitHubAccessTest, RetryAfterIsRoundedUpToMinutes)
{
    struct Case
    {
        QByteArray seconds;
        QString expected;
    };
    // rateLimitMessage rounds the seconds up to whole minutes: 61 gives 2 and 60 gives exactly 1;
    // surrounding spaces are trimmed, so " 0 " reads as 0s and 0 minutes.
    for (const Case &item : {Case{"61", u"~2 minute(s) (Retry-After: 61s)."_s},
                             Case{"60", u"~1 minute(s) (Retry-After: 60s)."_s},
                             Case{" 0 ", u"~0 minute(s) (Retry-After: 0s)."_s}}) {
        HttpResponse response;
        response.status = 403;
        response.headers = {{"retry-after", item.seconds}};
        EXPECT_EQ(GitHubService::rateLimitMessage(response),
                  QStringLiteral("GitHub rate limit exceeded. Try again in ") + item.expected);
    }
}

TEST_F(GitHubAccessTest, LatestCommitIsConditionalOnlyWithAnEtag)
{
    host.serveCommit(u"BSData"_s, u"wh40k-10e"_s, u"main"_s, u"sha1"_s, "\"v1\"");
    GitHubService service(host.settings());
    // Without an etag no If-None-Match header is sent and the result carries the sha and the etag;
    // the ".git" suffix on the name is accepted as the plain repository name.
    const LatestCommit fresh = runTask(service.getLatestCommitConditional(u"BSData"_s, u"wh40k-10e.git"_s, u"main"_s));
    EXPECT_FALSE(fresh.notModified);
    EXPECT_EQ(fresh.sha, QStringLiteral("sha1"));
    EXPECT_EQ(fresh.etag, QStringLiteral("\"v1\""));
    EXPECT_TRUE(host.server.requests().last().header("If-None-Match").isEmpty());

    // Passing back the stored etag yields notModified, with the same etag and no sha.
    const LatestCommit same = runTask(service.getLatestCommitConditional(u"BSData"_s, u"wh40k-10e"_s, u"main"_s, u"\"v1\""_s));
    EXPECT_TRUE(same.notModified);
    EXPECT_EQ(same.etag, QStringLiteral("\"v1\""));
    EXPECT_FALSE(same.sha);

    // repositoryExists is false until the repository path is served, and it also strips the ".git"
    // suffix before building the path.
    EXPECT_TRUE(runTask(service.repositoryExists(u"BSData"_s, u"wh40k-10e"_s)) == false);
    host.server.on("/repos/BSData/wh40k-10e", FakeResponse::json(Json::object()));
    EXPECT_TRUE(runTask(service.repositoryExists(u"BSData"_s, u"wh40k-10e.git"_s)));
}

TEST_F(GitHubAccessTest, CleanRepositoryNameRemovesOnlyATrailingGit)
{
    // Only one trailing ".git" is removed: a ".git" in the middle of a name stays, and "a.git.git"
    // loses just its last suffix.
    EXPECT_EQ(GitHubService::cleanRepositoryName(u"wh40k-10e.git"_s), QStringLiteral("wh40k-10e"));
    EXPECT_EQ(GitHubService::cleanRepositoryName(u"my.github.io"_s), QStringLiteral("my.github.io"));
    EXPECT_EQ(GitHubService::cleanRepositoryName(u"a.git.git"_s), QStringLiteral("a.git"));
}

} // namespace
