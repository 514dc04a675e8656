/*
 * Tests PlatformService's share and copy flows, and AppSnackbar, against two fakes. FakeDialogs
 * records what the service asks of the platform dialogs and returns a scripted save path or
 * throws. RecordingPresenter, installed through ScopedMessageBarPresenter, collects every message
 * bar shown. The fixture builds the service over a shared FakeDialogs, so a test sets the answer
 * or the failure flag first, calls the service, and then inspects the recorded calls, the copied
 * file and the bars. shareFiles asks for a save location for the first file only, copies it there,
 * and reports success or failure as a bar; a nullopt answer shows nothing.
 */
#include "foundation/platform_service.h"

#include "foundation/app_snackbar.h"
#include "foundation/errors.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Stands in for the platform dialogs and records every call in public fields, so that tests can
// assert on the arguments.
class FakeDialogs final : public PlatformDialogs
{
public:
    void showShareText(const QString &text) override { shownTexts.append(text); }
    // The request is recorded before the failure check, so asked grows even when failDialog makes
    // the coroutine throw; otherwise it returns answer.
    QCoro::Task<std::optional<QString>> askSaveFileName(QString suggestedName, QString groupLabel,
                                                        QStringList extensions) override
    {
        asked.append(suggestedName);
        lastGroup = groupLabel;
        lastExtensions = extensions;
        if (failDialog)
            throw IoError(QStringLiteral("no portal"));
        co_return answer;
    }
    void setClipboardText(const QString &text) override { clipboard = text; }

    QStringList shownTexts;
    QStringList asked;
    QString lastGroup;
    QStringList lastExtensions;
    // Stays nullopt unless a test sets it, and the service then copies nothing and shows no bar,
    // as if the dialog were cancelled.
    std::optional<QString> answer;
    bool failDialog = false;
    QString clipboard;
};

// Collects each bar presented; when failing is set it throws instead, which AppSnackbar must
// swallow.
class RecordingPresenter final : public MessageBarPresenter
{
public:
    void present(const MessageBar &bar) override
    {
        if (failing)
            throw std::runtime_error("overlay gone");
        bars.push_back(bar);
    }
    std::vector<MessageBar> bars;
    bool failing = false;
};

class PlatformServiceTest : public ::testing::Test
{
protected:
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    // The service holds the same FakeDialogs pointer the test reads, so setting answer or
    // failDialog on dialogs changes what the service sees.
    PlatformService service{dialogs};
    RecordingPresenter presenter;
    // It is declared after presenter, so it is built after it and destroyed before it; while it is
    // alive, bars go to presenter.
    ScopedMessageBarPresenter installed{presenter};
};

} // namespace

TEST_F(PlatformServiceTest, ShareFilesOffersOnlyTheFirstFileAndSavesACopy)
{
    const QString first = writeFile(QStringLiteral("army.list.pdf"), "PDF");
    const QString target = dir.filePath(QStringLiteral("saved.pdf"));
    dialogs->answer = target;
    LogCapture logs;

    // Three files are passed, but asked ends up holding one name and the saved copy holds the
    // first file's bytes.
    runTask(service.shareFiles(
        {first, writeFile(QStringLiteral("b.txt"), "b"), writeFile(QStringLiteral("c.txt"), "c")}));

    // The suggested name is the full army.list.pdf, and the extension filter is pdf without its
    // dot.
    EXPECT_EQ(dialogs->asked, QStringList({QStringLiteral("army.list.pdf")}));
    EXPECT_EQ(dialogs->lastGroup, QStringLiteral("Files"));
    EXPECT_EQ(dialogs->lastExtensions, QStringList({QStringLiteral("pdf")}));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "PDF");
    ASSERT_EQ(presenter.bars.size(), 1u);
    EXPECT_EQ(presenter.bars[0].title, QStringLiteral("Success"));
    EXPECT_EQ(presenter.bars[0].message, QStringLiteral("File saved successfully"));
    EXPECT_EQ(presenter.bars[0].duration, std::chrono::milliseconds(3000));
    // The split is at the last dot, so army.list.pdf logs the name army.list and the extension
    // .pdf.
    EXPECT_EQ(
        logs.messages(LogLevel::Info),
        QStringList({QStringLiteral("File name: army.list"), QStringLiteral("Extension: .pdf"),
                     QStringLiteral("File name with extension: army.list.pdf")}));
}

TEST_F(PlatformServiceTest, FileWithoutExtensionGetsTheDefault)
{
    const QString source = writeFile(QStringLiteral("export"), "{}");
    LogCapture logs;

    // The name export has no dot, so the default .json is appended: the suggested name is
    // export.json and the filter is json.
    runTask(service.shareFiles({source}, QStringLiteral(".json")));

    EXPECT_EQ(dialogs->asked, QStringList({QStringLiteral("export.json")}));
    EXPECT_EQ(dialogs->lastExtensions, QStringList({QStringLiteral("json")}));
    EXPECT_TRUE(
        logs.messages(LogLevel::Info)
            .contains(QStringLiteral("No extension detected, using default extension: .json")));
}

TEST_F(PlatformServiceTest, EmptyListAndCancelShowNothing)
{
    runTask(service.shareFiles({}));
    EXPECT_TRUE(dialogs->asked.isEmpty());

    // answer is still nullopt here, so the dialog is asked once, no copy is made and no bar is
    // shown.
    runTask(service.shareFiles({writeFile(QStringLiteral("a.pdf"), "x")}));
    EXPECT_EQ(dialogs->asked.size(), 1);
    EXPECT_TRUE(presenter.bars.empty());
}

TEST_F(PlatformServiceTest, FailedDialogOrCopyIsReportedInAMessageBar)
{
    // The text of the thrown IoError appears after the Failed to save file: prefix.
    dialogs->failDialog = true;
    runTask(service.shareFiles({writeFile(QStringLiteral("a.pdf"), "x")}));
    ASSERT_EQ(presenter.bars.size(), 1u);
    EXPECT_EQ(presenter.bars[0].title, QStringLiteral("Error"));
    EXPECT_EQ(presenter.bars[0].message, QStringLiteral("Failed to save file: no portal"));

    dialogs->failDialog = false;
    dialogs->answer = dir.filePath(QStringLiteral("out.pdf"));
    // The dialog succeeds, but the source does not exist, so the copy fails; an error bar appears
    // and no output file is left.
    runTask(service.shareFiles({dir.filePath(QStringLiteral("missing.pdf"))}));
    ASSERT_EQ(presenter.bars.size(), 2u);
    EXPECT_TRUE(presenter.bars[1].message.startsWith(QStringLiteral("Failed to save file: ")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.pdf"))));
}

TEST_F(PlatformServiceTest, ShareTextOpensTheDialogAndCopyShowsCopied)
{
    // shareText goes straight to the dialog and shows no bar, unlike copySharedText below.
    service.shareText(QStringLiteral("list text"));
    EXPECT_EQ(dialogs->shownTexts, QStringList({QStringLiteral("list text")}));

    service.copySharedText(QStringLiteral("list text"));
    EXPECT_EQ(dialogs->clipboard, QStringLiteral("list text"));
    ASSERT_EQ(presenter.bars.size(), 1u);
    EXPECT_EQ(presenter.bars[0].style, MessageBar::Style::Plain);
    EXPECT_EQ(presenter.bars[0].title, QStringLiteral("Copied"));
    EXPECT_EQ(presenter.bars[0].message, QStringLiteral("Content copied to clipboard"));
}

TEST(PlatformService, SplitsNamesAtTheLastDot)
{
    using Split = std::pair<QString, QString>;
    // Directories are dropped and only the last dot counts, so a.tar.gz keeps a.tar as its name.
    EXPECT_EQ(PlatformService::splitFileName(QStringLiteral("/tmp/a.tar.gz")),
              Split(QStringLiteral("a.tar"), QStringLiteral(".gz")));
    // A leading dot does not start an extension, so .hidden is all name.
    EXPECT_EQ(PlatformService::splitFileName(QStringLiteral("/tmp/.hidden")),
              Split(QStringLiteral(".hidden"), QString()));
    EXPECT_EQ(PlatformService::splitFileName(QStringLiteral("plain")),
              Split(QStringLiteral("plain"), QString()));
}

TEST(AppSnackbar, WithoutAPresenterNothingIsShownAndFailuresAreSwallowed)
{
    // No presenter is installed yet, so show displays nothing and must not throw.
    EXPECT_NO_THROW(AppSnackbar::show(QStringLiteral("T"), QStringLiteral("M")));

    RecordingPresenter presenter;
    ScopedMessageBarPresenter installed(presenter);
    bool acted = false;
    // Six seconds come through as 6000 ms, and the Undo callback rides on the bar; the test
    // invokes it below.
    AppSnackbar::show(QStringLiteral("Saved"), QStringLiteral("List saved"), QStringLiteral("Undo"),
                      std::chrono::seconds(6), [&] { acted = true; });
    AppSnackbar::error(QStringLiteral("Oops"), QStringLiteral("Failed"));
    ASSERT_EQ(presenter.bars.size(), 2u);
    EXPECT_EQ(presenter.bars[0].style, MessageBar::Style::Normal);
    EXPECT_EQ(presenter.bars[0].actionLabel, QStringLiteral("Undo"));
    EXPECT_EQ(presenter.bars[0].duration, std::chrono::milliseconds(6000));
    presenter.bars[0].onAction();
    EXPECT_TRUE(acted);
    // error uses the Error style, a default of 4000 ms and no action.
    EXPECT_EQ(presenter.bars[1].style, MessageBar::Style::Error);
    EXPECT_EQ(presenter.bars[1].duration, std::chrono::milliseconds(4000));
    EXPECT_FALSE(presenter.bars[1].actionLabel.has_value());

    // A throwing presenter must not let its exception escape AppSnackbar.
    presenter.failing = true;
    EXPECT_NO_THROW(AppSnackbar::error(QStringLiteral("x"), QStringLiteral("y")));
}
