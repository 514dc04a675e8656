/*
 * Passes launch links from a second process to the running one over a named local socket. linksIn
 * keeps the valid kestrine or https URLs among the arguments. forwardToRunningInstance sends them
 * one per line. listen, in the running process, gathers each connection's bytes and splits them
 * into links when the sender disconnects. Both ends default to the same per-user name.
 */
#include "export/ui/deep_link_channel.h"

#include "foundation/logging_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace kestrine::DeepLinkChannel {

namespace {

constexpr int kConnectMs = 1000;
// Limits one connection's message to 1 MiB; a sender that goes past it is aborted.
constexpr qint64 kMaxMessageBytes = 1 << 20;

QString defaultServerName()
{
    // Including the user's name keeps different users' sockets apart. "user" is used when USER is
    // unset.
    return QStringLiteral("kestrine-links-") + qEnvironmentVariable("USER", QStringLiteral("user"));
}

QString nameOr(const QString &name)
{
    return name.isEmpty() ? defaultServerName() : name;
}

} // namespace

QList<QUrl> linksIn(const QStringList &arguments)
{
    QList<QUrl> links;
    for (const QString &argument : arguments) {
        // Plain paths and other schemes are dropped; the scheme test ignores case.
        const QUrl url(argument, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == u"kestrine" || scheme == u"https"))
            links.append(url);
    }
    return links;
}

bool forwardToRunningInstance(const QList<QUrl> &links, const QString &serverName)
{
    if (links.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(nameOr(serverName));
    // If nothing answers within a second there is no running instance, and the caller goes on to
    // start as the main one.
    if (!socket.waitForConnected(kConnectMs))
        return false;
    QByteArray message;
    for (const QUrl &link : links)
        message += link.toEncoded() + '\n';
    socket.write(message);
    socket.flush();
    // The send also counts as done when the wait fails but nothing is left to write.
    const bool sent = socket.waitForBytesWritten(kConnectMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return sent;
}

bool listen(std::function<void(const QUrl &)> onLink, const QString &serverName)
{
    auto *server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = nameOr(serverName);
    // A server left behind by a crashed run would block the name.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        LoggingService::warning(QStringLiteral("Deep link listener unavailable: ") + server->errorString());
        delete server;
        return false;
    }
    // The buffer is shared by the socket's two handlers, so the data from every readyRead is kept
    // until disconnect.
    QObject::connect(server, &QLocalServer::newConnection, server, [server, onLink] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
                buffer->append(socket->readAll());
                if (buffer->size() > kMaxMessageBytes)
                    socket->abort();
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, buffer, onLink] {
                buffer->append(socket->readAll());
                // Links are delivered only once the sender disconnects and the whole message is
                // in. Blank lines, such as the one after the final newline, are skipped.
                for (const QByteArray &line : buffer->split('\n')) {
                    if (!line.trimmed().isEmpty())
                        onLink(QUrl::fromEncoded(line.trimmed()));
                }
                socket->deleteLater();
            });
        }
    });
    return true;
}

void installSchemeHandler(const QString &executable, const QString &applicationsDirectory)
{
    const QString directory = applicationsDirectory.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)
        : applicationsDirectory;
    const QString path = QDir(directory).filePath(QStringLiteral("kestrine.desktop"));
    // %u makes the desktop pass the opened link as an argument, which linksIn then picks up.
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Kestrine\nExec=\"%1\" %u\n"
                                         "Terminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/kestrine;\n")
                              .arg(executable);
    QFile file(path);
    // If the folder cannot be created, the file cannot be opened or the write fails, the failure
    // is only logged.
    if (!QDir().mkpath(directory) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(entry.toUtf8()) < 0) {
        LoggingService::warning(QStringLiteral("Deep link scheme registration failed: ") + file.errorString());
        return;
    }
    LoggingService::info(QStringLiteral("Deep link scheme registered: ") + path);
}

} // namespace kestrine::DeepLinkChannel
