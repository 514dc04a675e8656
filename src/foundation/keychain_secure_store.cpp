#include "foundation/keychain_secure_store.h"

#include "foundation/errors.h"
#include "foundation/wait_for_signal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStringList>

#include <qt6keychain/keychain.h>

#include <memory>

namespace kestrine {

namespace {

template <typename JobType>
std::unique_ptr<JobType> makeJob(const QString &service, const QString &key)
{
    auto job = std::make_unique<JobType>(service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// True when the session bus has, or can start, a secret service qtkeychain talks to.
bool secretServiceOnTheBus()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QStringList services{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                               QStringLiteral("org.kde.kwalletd5")};
    const QStringList activatable = bus.interface()->activatableServiceNames().value();
    for (const QString &service : services) {
        if (bus.interface()->isServiceRegistered(service).value() || activatable.contains(service))
            return true;
    }
    return false;
}

// Runs the job; true when it finished without error, false for a missing entry. Throws
// SecureStoreUnavailable when the session has no secret service, IoError for every other failure
// and for a service that does not answer in time.
QCoro::Task<bool> run(std::unique_ptr<QKeychain::Job> &job, std::chrono::milliseconds timeout,
                      QObject *abandonedParent)
{
    job->start();
    if (!co_await waitForSignal(job.get(), &QKeychain::Job::finished, timeout)) {
        auto *abandoned = job.release();
        abandoned->setParent(abandonedParent);
        abandoned->setAutoDelete(true);
        throw IoError(
            QStringLiteral("Secure storage did not answer within %1 ms").arg(timeout.count()));
    }
    switch (job->error()) {
    case QKeychain::NoError:
        co_return true;
    case QKeychain::EntryNotFound:
        co_return false;
    case QKeychain::NoBackendAvailable:
        throw SecureStoreUnavailable(QStringLiteral("Secure storage is not available: ") + job->errorString());
    default:
        // Without a secret service qtkeychain reports an unspecified error; the bus tells why.
        if (!secretServiceOnTheBus())
            throw SecureStoreUnavailable(QStringLiteral("Secure storage is not available: no desktop secret service"));
        throw IoError(QStringLiteral("Secure storage failed: ") + job->errorString());
    }
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service, std::chrono::milliseconds timeout)
    : _service(std::move(service))
    , _timeout(timeout)
{}

KeychainSecureStore::~KeychainSecureStore() = default;

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto typed = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    auto *reader = typed.get();
    std::unique_ptr<QKeychain::Job> job(typed.release());
    if (!co_await run(job, _timeout, &_abandoned))
        co_return std::nullopt;
    co_return reader->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    auto typed = makeJob<QKeychain::WritePasswordJob>(_service, key);
    typed->setTextData(value);
    std::unique_ptr<QKeychain::Job> job(typed.release());
    co_await run(job, _timeout, &_abandoned);
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    std::unique_ptr<QKeychain::Job> job(makeJob<QKeychain::DeletePasswordJob>(_service, key));
    co_await run(job, _timeout, &_abandoned);
}

} // namespace kestrine
