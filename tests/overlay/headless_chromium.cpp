/*
 * Runs a Chromium binary found on the search path in headless mode for browser-level tests. While
 * it waits, it keeps serving the calling thread's Qt events, so a server in the same process can
 * answer the browser. find tries two executable names in turn. run prepends fixed flags and a
 * throwaway profile directory to each call's arguments and returns standard output. dumpDom and
 * screenshot build their argument lists on top of run.
 */
#include "headless_chromium.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrine::test {

std::optional<HeadlessChromium> HeadlessChromium::find()
{
    for (const char *name : {"chromium", "chromium-browser"}) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(name));
        if (!program.isEmpty())
            return HeadlessChromium(program);
    }
    return std::nullopt;
}

QByteArray HeadlessChromium::run(const QStringList &arguments) const
{
    // A fresh profile for each run, removed when this function returns, so no two runs share
    // browser state.
    QTemporaryDir profile;
    QStringList all{QStringLiteral("--headless"),
                    QStringLiteral("--no-sandbox"),
                    QStringLiteral("--disable-gpu"),
                    QStringLiteral("--no-first-run"),
                    QStringLiteral("--hide-scrollbars"),
                    QStringLiteral("--user-data-dir=") + profile.path(),
                    QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE localhost , EXCLUDE 127.0.0.1")};
    all += arguments;
    QProcess process;
    process.setProgram(_program);
    process.setArguments(all);
    process.start();
    // Waits up to two minutes in 10 ms steps with event processing between them. A single blocking
    // waitForFinished would stall the loop that serves the page.
    const QDeadlineTimer deadline(120000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(10);
    }
    // On timeout the test is marked failed and the process killed, and whatever output it produced
    // is still returned.
    if (process.state() != QProcess::NotRunning) {
        ADD_FAILURE() << "Chromium did not finish";
        process.kill();
        process.waitForFinished(10000);
    }
    return process.readAllStandardOutput();
}

QString HeadlessChromium::dumpDom(const QString &url, int budgetMs) const
{
    // Virtual time lets the page's timers run for budgetMs without waiting that long in real time.
    return QString::fromUtf8(run({QStringLiteral("--virtual-time-budget=%1").arg(budgetMs),
                                  QStringLiteral("--dump-dom"), url}));
}

bool HeadlessChromium::screenshot(const QString &url, const QString &path, int width, int height,
                                  int budgetMs) const
{
    // Deleting any old file first means the exists check below only passes when this run wrote the
    // image.
    QFile::remove(path);
    static_cast<void>(run({QStringLiteral("--virtual-time-budget=%1").arg(budgetMs),
         QStringLiteral("--window-size=%1,%2").arg(width).arg(height),
         QStringLiteral("--screenshot=") + path, url}));
    return QFileInfo::exists(path);
}

} // namespace kestrine::test
