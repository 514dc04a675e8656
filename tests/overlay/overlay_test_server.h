#pragma once

#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "viewer/overlay/overlay_service.h"

#include "support/task_runner.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace kestrine::test {

// A port nothing listens on at the moment.
int freeLoopbackPort();

struct HttpResult
{
    int status = 0;
    // Header names lower-cased.
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
    QString error;
};

// One request through QNetworkAccessManager, waited for on the event loop.
HttpResult httpRequest(const QByteArray &method, const QString &url,
                       const QList<QPair<QByteArray, QByteArray>> &headers = {});

// Writes raw bytes on a new connection and reads until the server closes it.
QByteArray rawExchange(int port, const QByteArray &bytes);

// A registry with a memory preference store and a running overlay service.
class OverlayServerFixture
{
public:
    OverlayServerFixture();
    ~OverlayServerFixture();

    void start();
    [[nodiscard]] QString url(const QString &path, const QString &host = QStringLiteral("127.0.0.1")) const;

    ScopedServices services;
    std::shared_ptr<PreferenceStore> preferences = PreferenceStore::memory();
    std::shared_ptr<OverlayService> overlay;
    int port = 0;
};

} // namespace kestrine::test
