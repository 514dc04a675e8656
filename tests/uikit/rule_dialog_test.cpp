/*
 * Checks how rule text is prepared and shown. ruleDialogText substitutes a fallback for an empty
 * description and straightens curly quotes. ruleDialogHtml escapes plain text and turns **bold**
 * and _italic_ runs into spans at the given point size. One test opens a dialog through
 * UIUtils::showRuleDialog and checks that it deletes itself after rejection, and another checks
 * that a narrow ControlsHelp has two sections.
 */
#include "uikit/rule_dialog.h"

#include "uikit/controls_help.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrine {

TEST(RuleDialog, EmptyDescriptionsAndCurlyQuotes)
{
    EXPECT_EQ(ruleDialogText(QString()), QStringLiteral("No description available."));
    EXPECT_EQ(ruleDialogText(QString::fromUtf8("\u2018Waaagh\u2019 and \u201Cgo\u201D")),
              QStringLiteral("'Waaagh' and \"go\""));
}

TEST(RuleDialog, StyledRunsGetTheScaledSizeAndPlainTextIsEscaped)
{
    // Traced through the input: "<" becomes "&lt;", "**Deep Strike**" becomes a bold span and
    // "_soon_" an italic span, both at 21pt.
    const QString html =
        ruleDialogHtml(QStringLiteral("Roll <3 dice. **Deep Strike** or _soon_"), 21);
    EXPECT_TRUE(html.startsWith(QStringLiteral("Roll &lt;3 dice. ")));
    EXPECT_TRUE(html.contains(
        QStringLiteral("<span style=\"font-size: 21pt; font-weight: bold\">Deep Strike</span>")));
    EXPECT_TRUE(html.contains(
        QStringLiteral("<span style=\"font-size: 21pt; font-style: italic\">soon</span>")));
}

TEST(RuleDialog, ShowsTitleBodyAndCloses)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    auto *dialog = UIUtils::showRuleDialog(&window, QString(), QStringLiteral("Deep Strike"));
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("ruleDialogTitle"))->text(),
              QStringLiteral("Deep Strike"));
    EXPECT_TRUE(dialog->bodyHtml().contains(QStringLiteral("No description available.")));
    // The guard turns null once the dialog is deleted. Running the deferred deletes shows that
    // rejecting schedules the dialog's own deletion.
    QPointer<RuleDialog> guard(dialog);
    dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST(ControlsHelp, NarrowPanelsStackActionsBelowKeys)
{
    ControlsHelp help;
    // 400 wide counts as narrow, so there is no side panels section and only two section titles.
    help.resize(400, 900);
    help.show();
    const auto keys = help.findChildren<QLabel *>(QStringLiteral("keyHint"));
    ASSERT_FALSE(keys.isEmpty());
    EXPECT_EQ(keys.first()->text(), QStringLiteral("Ctrl+1 to Ctrl+4"));
    const auto titles = help.findChildren<QLabel *>(QStringLiteral("controlsSectionTitle"));
    ASSERT_EQ(titles.size(), 2) << "no side panels on a narrow window";
}

} // namespace kestrine
