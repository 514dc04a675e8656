/*
 * Downloads a new AppImage over HTTP and swaps it onto the running one. download drives one
 * QNetworkReply through repeated ReplyActivity awaits, each suspending until data arrives, the
 * reply finishes or a time-out fires, and streams the body into the target file; any failure
 * deletes that file. replaceAppImage takes such a file, checks its ELF header and its SHA-256 from
 * sha256Of, adds execute permission and renames it over the target.
 */
#include "data_updates/desktop_self_updater.h"

#include "foundation/clock.h"
#include "foundation/errors.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <coroutine>
#include <filesystem>
#include <memory>

namespace kestrine {

namespace {

// On scope exit, abort stops a transfer still running (e.g. when download throws), and deleteLater
// leaves the deletion to the event loop.
struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const
    {
        if (reply) {
            reply->abort();
            reply->deleteLater();
        }
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// Resumes the download once the reply has data or has finished, or after the time-out; the
// result says whether anything happened in time. The resumption is queued, never inside a
// signal of the reply. Await a named object: GCC 12 mishandles awaited temporaries.
struct ReplyActivity
{
    QNetworkReply *reply;
    std::chrono::milliseconds timeout;
    // Shared with the resume callback, which writes it after this awaiter has suspended;
    // await_resume reads it.
    std::shared_ptr<bool> timedOut = std::make_shared<bool>(false);

    // Buffered bytes or a finished reply continue at once without suspending, and await_resume
    // then reports success.
    bool await_ready() const { return reply->bytesAvailable() > 0 || reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> caller)
    {
        // done lets only the first of readyRead, finished or the timer resume the caller; later
        // ones return at once.
        auto done = std::make_shared<bool>(false);
        auto connections = std::make_shared<std::vector<QMetaObject::Connection>>();
        // The connections and timer go through shared holders because resume is built before they
        // exist and must reach them when it runs.
        auto timer = std::make_shared<std::shared_ptr<ClockTimerHandle>>();
        QNetworkReply *target = reply;
        std::shared_ptr<bool> late = timedOut;
        auto resume = [done, connections, timer, caller, target, late](bool expired) {
            if (*done)
                return;
            *done = true;
            *late = expired;
            for (const auto &connection : *connections)
                QObject::disconnect(connection);
            if (*timer)
                (*timer)->cancel();
            // Resumption is queued on the reply after the other signals are disconnected and the
            // timer cancelled, so no second resume can follow.
            QMetaObject::invokeMethod(target, [caller] { caller.resume(); }, Qt::QueuedConnection);
        };
        connections->push_back(QObject::connect(reply, &QNetworkReply::readyRead, reply, [resume] { resume(false); }));
        connections->push_back(QObject::connect(reply, &QNetworkReply::finished, reply, [resume] { resume(false); }));
        *timer = clock().schedule(timeout, reply, [resume] { resume(true); });
    }
    // False only when the timer fired before any data or the end.
    bool await_resume() const { return !*timedOut; }
};

// Closes and deletes the file so a failed download leaves no partial file behind.
void discard(QFile &file)
{
    if (file.isOpen())
        file.close();
    if (file.exists())
        file.remove();
}

// Zero when the reply carries no HTTP status, which then fails the 200 check.
int statusOf(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

QCoro::Task<> DesktopSelfUpdater::download(QUrl address, QString file, DownloadProgress onProgress)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(address);
    // Redirects are followed except from HTTPS to HTTP, so the status checked below is that of the
    // final response.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const ReplyPtr reply(manager.get(request));
    QFile output(file);
    // User info and query are dropped from the address used in error messages.
    const QString where = address.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    try {
        // The first answer bytes (or the end) within the connection time-out.
        ReplyActivity answered{reply.get(), connectTimeout};
        if (!co_await answered)
            throw IoError(QStringLiteral("Download timed out: ") + where);
        const int status = statusOf(*reply);
        if (status != 200)
            throw IoError(QStringLiteral("Download failed (HTTP %1): %2").arg(status).arg(where));
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        // A missing, zero or negative Content-Length counts as unknown; progress then gets a
        // single none and no fractions.
        const std::optional<qint64> length =
            announced.isValid() && announced.toLongLong() > 0 ? std::optional<qint64>(announced.toLongLong()) : std::nullopt;
        if (onProgress) {
            if (length)
                onProgress(0.0);
            else
                onProgress(std::nullopt);
        }
        if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw IoError(QStringLiteral("Cannot write %1: %2").arg(file, output.errorString()));
        qint64 received = 0;
        std::optional<qint64> lastPercent;
        // Drains every buffered chunk before waiting again, and ends only when the reply is
        // finished with nothing left to read.
        while (true) {
            if (reply->bytesAvailable() > 0) {
                const QByteArray chunk = reply->readAll();
                if (output.write(chunk) != chunk.size())
                    throw IoError(QStringLiteral("Cannot write %1: %2").arg(file, output.errorString()));
                received += chunk.size();
                if (length && onProgress) {
                    // Reports only when the whole percent changes: with length 1000, chunks ending
                    // at 15 and 19 bytes both give 1, so only the first reports, as 0.015. The
                    // empty lastPercent makes the first chunk always report.
                    const qint64 percent = received * 100 / *length;
                    if (percent != lastPercent) {
                        lastPercent = percent;
                        onProgress(static_cast<double>(received) / static_cast<double>(*length));
                    }
                }
                continue;
            }
            if (reply->isFinished())
                break;
            // Between chunks the longer idle time-out applies.
            ReplyActivity more{reply.get(), idleTimeout};
            if (!co_await more)
                throw IoError(QStringLiteral("Download timed out: ") + where);
        }
        if (!output.flush())
            throw IoError(QStringLiteral("Cannot write %1: %2").arg(file, output.errorString()));
        output.close();
        // These run after the file is closed, in order, so a short body with a known length
        // reports as incomplete before any network error.
        if (received == 0)
            throw IoError(QStringLiteral("Downloaded file is empty: ") + where);
        if (length && received != *length)
            throw IoError(QStringLiteral("Download incomplete (%1 of %2 bytes): %3").arg(received).arg(*length).arg(where));
        if (reply->error() != QNetworkReply::NoError)
            throw IoError(QStringLiteral("Download failed: %1: %2").arg(reply->errorString(), where));
    } catch (...) {
        // Every failure, time-outs included, deletes the output before rethrowing.
        discard(output);
        throw;
    }
}

std::optional<QString> DesktopSelfUpdater::sha256Of(const QString &file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the whole device and returns false on a read error.
    if (!hash.addData(&input))
        return std::nullopt;
    // toHex gives lower-case digits, the form replaceAppImage compares against.
    return QString::fromLatin1(hash.result().toHex());
}

QCoro::Task<> DesktopSelfUpdater::replaceAppImage(QString newFile, QString targetPath, QString expectedSha256)
{
    QFile candidate(newFile);
    QByteArray head;
    // If the file cannot be opened, head stays empty and the check below refuses it.
    if (candidate.open(QIODevice::ReadOnly))
        head = candidate.read(4);
    candidate.close();
    // The literal is split so the hex escape ends after 7F instead of taking the E as a further
    // hex digit.
    if (head != QByteArray("\x7F" "ELF", 4))
        throw FormatError(QStringLiteral("Downloaded file is not an AppImage"));
    const std::optional<QString> digest = sha256Of(newFile);
    // An empty expected hash always refuses; the expected value is lower-cased to match sha256Of's
    // output.
    if (expectedSha256.isEmpty() || !digest || *digest != expectedSha256.toLower())
        throw FormatError(QStringLiteral("Update could not be verified"));
    const QFileDevice::Permissions executable = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    // Execute bits are added to the existing permissions rather than replacing them.
    if (!QFile::setPermissions(newFile, QFile::permissions(newFile) | executable))
        throw IoError(QStringLiteral("Could not mark the new AppImage executable: ") + newFile);
    std::error_code failure;
    // rename replaces an existing target in one step and reports failure through the error code
    // instead of throwing; it does not copy across file systems.
    std::filesystem::rename(std::filesystem::path(newFile.toStdString()), std::filesystem::path(targetPath.toStdString()),
                            failure);
    if (failure)
        throw IoError(QStringLiteral("Cannot replace %1: %2").arg(targetPath, QString::fromStdString(failure.message())));
    co_return;
}

} // namespace kestrine
