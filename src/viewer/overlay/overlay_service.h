#pragma once

#include "foundation/json.h"
#include "viewer/overlay/overlay_settings.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace kestrine {

class OverlayStateSource;
struct HttpRequest;

// The overlay server: HTTP/1.1 on 127.0.0.1 for streaming software, serving the overlay state
// and settings as JSON, the overlay pages and the logo. One per process, in the service registry.
// Requests are answered one at a time on the UI thread's event loop.
class OverlayService final : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultPort = 8080;

    OverlayService();
    ~OverlayService() override;

    // The registered service, or a new one registered and initialised.
    static OverlayService &shared();

    // Logs that the service is up and reads the stored settings; broken ones give the defaults.
    void initialize();
    // Stops the server without waiting.
    void close();

    // True when the server runs afterwards; a second start while running changes nothing.
    QCoro::Task<bool> startServer(int port);
    // Drops open connections.
    QCoro::Task<> stopServer();
    // Keeps the settings and stores them; a failed write is logged and the settings stay.
    QCoro::Task<> updateSettings(OverlaySettings settings);

    [[nodiscard]] bool isRunning() const { return _running; }
    [[nodiscard]] int port() const { return _port; }
    // "http://localhost:<port>".
    [[nodiscard]] QString serverUrl() const;
    // Milliseconds since the epoch of the current start; empty while stopped.
    [[nodiscard]] const QString &serverStartTime() const { return _serverStartTime; }
    [[nodiscard]] const OverlaySettings &settings() const { return _settings; }

    [[nodiscard]] const std::shared_ptr<OverlayStateSource> &stateProvider() const
    {
        return _stateProvider;
    }
    void setStateProvider(std::shared_ptr<OverlayStateSource> provider);
    [[nodiscard]] const std::optional<Json> &lastState() const { return _lastState; }
    void setLastState(Json state);

    // Both lists null: what is served before any viewer was opened.
    [[nodiscard]] static Json emptyState();

private:
    struct Response;

    void acceptConnections();
    void readFrom(QTcpSocket *socket);
    [[nodiscard]] Response answer(const HttpRequest &request);
    [[nodiscard]] Response route(const HttpRequest &request);
    [[nodiscard]] Json currentState();
    void send(QTcpSocket *socket, const HttpRequest *request, const Response &response,
              bool keepOpen);
    void stopNow();
    void dropConnections();

    QPointer<QTcpServer> _server;
    QHash<QTcpSocket *, QByteArray> _buffers;
    bool _running = false;
    int _port = defaultPort;
    QString _serverStartTime;
    OverlaySettings _settings;
    std::shared_ptr<OverlayStateSource> _stateProvider;
    std::optional<Json> _lastState;
};

} // namespace kestrine
