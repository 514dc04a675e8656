#pragma once

#include "foundation/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace kestrine::test {

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

struct RecordedRequest
{
    QByteArray method;
    // The path with its query, as sent.
    QByteArray target;
    QByteArray path;
    RawHeaders headers;
    QByteArray body;

    // Header lookup ignoring letter case; empty when absent.
    [[nodiscard]] QByteArray header(QByteArrayView name) const;
};

struct FakeResponse
{
    int status = 200;
    RawHeaders headers;
    QByteArray body;
    // Waits this long on the installed clock before answering.
    std::chrono::milliseconds delay{0};
    // Never answers and keeps the connection open.
    bool silent = false;
    // Closes the connection without answering.
    bool hangUp = false;

    static FakeResponse text(QByteArray body, int status = 200);
    static FakeResponse json(const Json &body, int status = 200);
    static FakeResponse error(int status, QByteArray body = {});
    static FakeResponse slow(std::chrono::milliseconds delay, FakeResponse response);
    static FakeResponse neverAnswer();
    static FakeResponse closeConnection();
    FakeResponse &withHeader(QByteArray name, QByteArray value);
};

// A small HTTP/1.1 server on 127.0.0.1 and a free port, for client tests. Each path has a fixed
// answer or a handler; other paths get 404. Every complete request is recorded before it is
// answered. Connections close after one answer.
class FakeHttpServer final : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const RecordedRequest &)>;

    FakeHttpServer();
    ~FakeHttpServer() override;

    [[nodiscard]] quint16 port() const;
    // "http://127.0.0.1:<port>"
    [[nodiscard]] QUrl baseUrl() const;

    void on(const QByteArray &path, FakeResponse response);
    void on(const QByteArray &path, Handler handler);
    // Answers the paths that start with prefix and have no handler of their own.
    void onPrefix(const QByteArray &prefix, Handler handler);

    [[nodiscard]] const QList<RecordedRequest> &requests() const { return _requests; }
    [[nodiscard]] int requestCount(const QByteArray &path) const;

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const RecordedRequest &request);

    QTcpServer *_server;
    QHash<QByteArray, Handler> _handlers;
    QList<QPair<QByteArray, Handler>> _prefixHandlers;
    QHash<QTcpSocket *, QByteArray> _buffers;
    QList<RecordedRequest> _requests;
};

} // namespace kestrine::test
