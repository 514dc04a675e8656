/*
 * Helpers for tests that talk to the overlay HTTP server: finding a free loopback port, sending a
 * blocking HTTP request, doing a raw TCP exchange, and a fixture that registers a memory
 * preference store and starts OverlayService. Each network helper spins events locally with a 20
 * second limit, so a silent server fails a test instead of hanging it. start must run before url
 * returns a reachable address. The destructor stops the server only if start created the service.
 */
#include "overlay_test_server.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace kestrine::test {

// Port 0 lets the system pick a free port; it is free only at the moment of the call, since probe
// closes when it goes out of scope.
int freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

HttpResult httpRequest(const QByteArray &method, const QString &url,
                       const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // HEAD goes through head(); every other method goes through sendCustomRequest with the verb as
    // given.
    QNetworkReply *reply = method == "HEAD" ? manager.head(request)
                                            : manager.sendCustomRequest(request, method);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Quits the loop after 20 seconds if the reply never finishes, so the failure is reported
    // below instead of blocking.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult result;
    if (!reply->isFinished()) {
        ADD_FAILURE() << "no answer to " << method.constData() << ' ' << url.toStdString();
        // The reply is aborted and the code goes on; status, headers and body are still read from
        // whatever arrived.
        reply->abort();
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto &[name, value] : reply->rawHeaderPairs())
        result.headers.insert(name.toLower(), value);
    result.body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError)
        result.error = reply->errorString();
    // The reply is deleted here, before the local manager is destroyed on return.
    delete reply;
    return result;
}

QByteArray rawExchange(int port, const QByteArray &bytes)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    // Bytes are written only once the connection is up; the loop below then pumps events until the
    // server disconnects or 20 seconds pass.
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(bytes); });
    QElapsedTimer timer;
    timer.start();
    while (!closed && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(closed) << "the server kept the connection open";
    // A final readAll picks up bytes that arrived after the last handled readyRead.
    return received + socket.readAll();
}

OverlayServerFixture::OverlayServerFixture()
{
    // The preference store is registered at construction, so it is present before start creates
    // and initializes the overlay service.
    Services::add<PreferenceStore>(preferences);
}

OverlayServerFixture::~OverlayServerFixture()
{
    if (overlay)
        runTask(overlay->stopServer());
}

void OverlayServerFixture::start()
{
    overlay = std::make_shared<OverlayService>();
    overlay->initialize();
    // The service is registered after initialize() and before its server is started on the probed
    // port.
    Services::add<OverlayService>(overlay);
    port = freeLoopbackPort();
    // On failure, ASSERT_TRUE returns from start() with port set but no running server.
    ASSERT_TRUE(runTask(overlay->startServer(port)));
}

QString OverlayServerFixture::url(const QString &path, const QString &host) const
{
    return QStringLiteral("http://%1:%2%3").arg(host).arg(port).arg(path);
}

} // namespace kestrine::test
