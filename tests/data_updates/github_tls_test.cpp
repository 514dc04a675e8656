/*
 * Checks that GitHubService refuses a TLS peer whose certificate is not trusted, using
 * UntrustedTlsServer, a QSslServer on the loopback address loaded with a test certificate and key.
 * The test calls getLatestCommitConditional twice and expects an IoError with the
 * certificate-verification message each time. It then reads the captured log to confirm that
 * client strategies 2 to 4 of four were tried, that the host's certificate was rejected with a
 * warning, and that the severe-level troubleshooting lines were written.
 */
#include "data_updates/github_service.h"

#include "foundation/errors.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/test_files.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace Qt::StringLiterals;

namespace {

// A TLS server on 127.0.0.1 whose certificate no system trusts.
class UntrustedTlsServer final
{
public:
    // A failed listen is reported as a test failure rather than thrown, so later requests would
    // then fail to connect instead of failing the TLS check.
    UntrustedTlsServer()
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(
            QSslCertificate(readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/tls/untrusted_cert.pem"))));
        configuration.setPrivateKey(
            QSslKey(readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/tls/untrusted_key.pem")), QSsl::Rsa));
        _server.setSslConfiguration(configuration);
        EXPECT_TRUE(_server.listen(QHostAddress::LocalHost));
    }
    // The port is chosen by the system at listen time, so the URL is built from serverPort.
    [[nodiscard]] QUrl baseUrl() const { return QUrl(u"https://127.0.0.1:%1"_s.arg(_server.serverPort())); }

private:
    QSslServer _server;
};

TEST(GitHubTlsTest, EveryClientStrategyRefusesAnUntrustedCertificate)
{
    UntrustedTlsServer server;
    GitHubSettings settings;
    settings.apiBase = server.baseUrl();
    GitHubService service(settings);
    LogCapture log;
    // Two calls check that the refusal still holds on a repeated request and not only on the
    // first.
    for (int call = 0; call < 2; ++call) {
        try {
            runTask(service.getLatestCommitConditional(u"BSData"_s, u"wh40k-10e"_s, u"main"_s));
            ADD_FAILURE() << "an untrusted certificate was accepted";
        } catch (const IoError &error) {
            EXPECT_TRUE(error.message().startsWith(
                u"SSL Certificate verification failed. Please check your system certificates and network configuration. Original error: "_s))
                << error.message().toStdString();
        }
    }
    const QStringList info = log.messages(LogLevel::Info);
    for (const QString &line : {u"Trying HTTP client strategy 2/4"_s, u"Trying HTTP client strategy 3/4"_s,
                                u"Trying HTTP client strategy 4/4"_s})
        EXPECT_TRUE(info.contains(line)) << line.toStdString();
    EXPECT_TRUE(log.messages(LogLevel::Warning).contains(u"Rejecting certificate for untrusted host: 127.0.0.1"_s));
    const QStringList errors = log.messages(LogLevel::Severe);
    EXPECT_TRUE(errors.contains(u"SSL Certificate verification failed. This may be due to:"_s));
    EXPECT_TRUE(errors.contains(u"3. Incorrect system time"_s));
}

} // namespace
