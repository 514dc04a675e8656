/*
 * Checks the deep-link channel. It picks link URLs out of command-line arguments and hands them
 * from a second process to a listening one over a named channel. It also writes a desktop entry
 * that registers the kestrine scheme.
 */
#include "export/ui/deep_link_channel.h"

#include "support/test_files.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

TEST(DeepLinkChannel, ASecondProcessHandsItsLinksToTheRunningOne)
{
    // The process id keeps the channel name apart from other runs at the same time.
    const QString name = QStringLiteral("kestrine-links-test-%1").arg(QCoreApplication::applicationPid());
    const QList<QUrl> links = DeepLinkChannel::linksIn(
        {QStringLiteral("--flag"), QStringLiteral("kestrine://import?d=abc&listname=A%20B"), QStringLiteral("plain"),
         QStringLiteral("https://kestrine.app/live?c=ABCD")});
    ASSERT_EQ(links.size(), 2);
    // Nothing listens under this name yet, so forwarding reports failure.
    EXPECT_FALSE(DeepLinkChannel::forwardToRunningInstance(links, name));

    QList<QUrl> received;
    ASSERT_TRUE(DeepLinkChannel::listen([&received](const QUrl &link) { received.append(link); }, name));
    EXPECT_TRUE(DeepLinkChannel::forwardToRunningInstance(links, name));
    QElapsedTimer timer;
    timer.start();
    // Links arrive through the event loop, so events are pumped for up to 10 s until both are in.
    while (received.size() < 2 && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(received, links);
    // The links arrive unchanged, so the %20 still decodes to a space.
    EXPECT_EQ(received.front().query(QUrl::FullyDecoded), QStringLiteral("d=abc&listname=A B"));
}

TEST(DeepLinkChannel, TheDesktopEntryDeclaresTheScheme)
{
    QTemporaryDir applications;
    DeepLinkChannel::installSchemeHandler(QStringLiteral("/opt/kestrine/kestrine"), applications.path());
    const QString entry = QString::fromUtf8(readFileBytes(applications.filePath(QStringLiteral("kestrine.desktop"))));
    EXPECT_TRUE(entry.contains(QStringLiteral("MimeType=x-scheme-handler/kestrine;\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=\"/opt/kestrine/kestrine\" %u\n")));
}

} // namespace
} // namespace kestrine::test
