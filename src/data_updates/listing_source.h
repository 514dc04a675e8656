#pragma once

#include "data_updates/data_update_gate.h"
#include "data_updates/data_update_services.h"
#include "foundation/http_client.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kestrine {

// The Quorvane web site and its stage host; the defaults are the public ones.
struct ListingSettings
{
    QString siteBase = QStringLiteral("https://quorvane.com");
    QString stageBase = QStringLiteral("https://stage.quorvane.com");
};

// Where a system's listing is, and whether it is served at all.
struct ListingSource
{
    QString listingAddress;
    HttpHeaders headers;
    std::optional<QString> unavailableReason;

    static ListingSource forSystem(const QString &system, const QString &branch,
                                   const ListingSettings &settings = {});
    [[nodiscard]] HttpHeaders headersFor(const QUrl &address) const;
    [[nodiscard]] QUrl resolveFileUrl(const QString &address) const;
};

// A listing-installed system named by its system id and branch.
struct R2Sentinel
{
    QString system;
    QString branch = QStringLiteral("main");

    [[nodiscard]] QString systemDir() const { return system + QLatin1Char('_') + branch; }
    static R2Sentinel fromSystemDir(const QString &directory);
    static std::optional<R2Sentinel> tryParse(const QString &link);
};

// Installs and updates systems from their listing; ".r2version" marks an installed one.
class BsdataR2Service final : public ListingUpdater
{
public:
    explicit BsdataR2Service(ListingSettings settings = {});

    // True when the system was updated; never throws.
    static QCoro::Task<bool> checkForUpdate(std::function<void(const QString &)> progress,
                                            ListingSource source, QString directory,
                                            SweepContext context = {});
    static QCoro::Task<> download(std::function<void(const QString &)> progress, ListingSource source,
                                  QString directory, SweepContext context = {});
    static QCoro::Task<std::optional<QString>> localVersion(QString directory);
    static QCoro::Task<QStringList> downloadedR2Systems();

    QCoro::Task<QStringList> downloadedSystems() override;
    QCoro::Task<bool> checkForUpdate(QString systemDirectory, QString system, QString branch,
                                     std::function<void(const QString &)> progress,
                                     SweepContext context) override;

private:
    ListingSettings _settings;
};

} // namespace kestrine
