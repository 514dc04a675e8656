#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>

namespace kestrine::test {

// What one phase run in a process of its own gave.
struct PhaseRun
{
    bool passed = false;
    bool crashed = false;
    QString output;
};

// Runs the disabled test named by the filter in a fresh process of this executable, as a user's
// start: HOME at the given folder, no XDG overrides, offscreen, no secret service, no network.
inline PhaseRun runPhaseProcess(const QString &homePath, const QString &filter)
{
    using namespace Qt::StringLiterals;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, homePath);
    for (const QString &name :
         {u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s, u"XDG_DOCUMENTS_DIR"_s, u"XDG_RUNTIME_DIR"_s})
        environment.remove(name);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"disabled:"_s);
    for (const QString &proxy :
         {u"http_proxy"_s, u"https_proxy"_s, u"all_proxy"_s, u"HTTP_PROXY"_s, u"HTTPS_PROXY"_s, u"ALL_PROXY"_s})
        environment.insert(proxy, u"http://127.0.0.1:9"_s);
    environment.remove(u"no_proxy"_s);
    environment.remove(u"NO_PROXY"_s);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), {u"--gtest_also_run_disabled_tests"_s, u"--gtest_filter="_s + filter});
    PhaseRun run;
    if (!process.waitForStarted())
        return run;
    const bool ended = process.waitForFinished(int(std::chrono::milliseconds(std::chrono::minutes(4)).count()));
    if (!ended)
        process.kill();
    run.output = QString::fromUtf8(process.readAll());
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.passed = ended && !run.crashed && process.exitCode() == 0;
    return run;
}

} // namespace kestrine::test
