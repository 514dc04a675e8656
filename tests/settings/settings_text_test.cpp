/*
 * Tests the settings_text helpers that build user-facing strings. They cover sanitizing names,
 * percent labels, the singular and plural deletion messages, and detecting lists whose game system
 * is not installed. The last-synced time shown in local time is covered too. Each helper is a pure
 * function checked against exact expected strings.
 */
#include "settings/settings_text.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace settings_text;

TEST(SettingsText, SanitizeText)
{
    const QString longName = QString(150, u'a');
    // Cutting to 100 UTF-16 units happens before trailing blanks are dropped: 98 'a' plus "   x"
    // is 102 units, cut to 98 'a' and two spaces, then trimmed to 98 'a'. Each line-break
    // character becomes a space, so \r\n gives two spaces. Only trailing blanks are trimmed.
    // Control characters and NUL are removed, but tab is kept.
    struct Case
    {
        const char *name;
        QString input;
        QString expected;
    } cases[] = {
        {"long name keeps its first 100 units", longName, QString(100, u'a')},
        {"cut then trailing blanks dropped", QString(98, u'a') + QStringLiteral("   x"), QString(98, u'a')},
        {"line breaks become spaces", QStringLiteral("Ann\nBob\r\nCy"), QStringLiteral("Ann Bob  Cy")},
        {"leading spaces stay", QStringLiteral("  Ann  "), QStringLiteral("  Ann")},
        {"only spaces", QStringLiteral("     "), QString()},
        {"control characters and NUL removed, tab kept",
         QStringLiteral("A") + QChar(0) + QChar(0x07) + QChar(0x1F) + QStringLiteral("\tB"), QStringLiteral("A\tB")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sanitizeText(c.input), c.expected);
    }
}

TEST(SettingsText, PercentLabelRunsInWholeSteps)
{
    // Labels round to whole percents, so 0.5 + 0.05 × 7, which need not be exactly 0.85 in
    // floating point, still reads 85%.
    EXPECT_EQ(percentLabel(0.5), QStringLiteral("50%"));
    EXPECT_EQ(percentLabel(2.0), QStringLiteral("200%"));
    EXPECT_EQ(percentLabel(1.15), QStringLiteral("115%"));
    EXPECT_EQ(percentLabel(0.5 + 0.05 * 7), QStringLiteral("85%"));
}

TEST(SettingsText, DeletionTexts)
{
    // Wording is singular for a count of 1 and plural otherwise. An extra note follows the
    // sentence after a space or ". ". alsoDeleteListsText gives no text at all for zero lists.
    EXPECT_EQ(deleteListsLabel(1), QStringLiteral("Delete 1 List"));
    EXPECT_EQ(deleteListsLabel(3), QStringLiteral("Delete 3 Lists"));
    EXPECT_EQ(deleteListsQuestion({QStringLiteral("Iron Hands")}, QString()),
              QStringLiteral("Are you sure you want to delete \"Iron Hands\"? This cannot be undone."));
    EXPECT_EQ(deleteListsQuestion({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                                  QStringLiteral("Synced forces go too.")),
              QStringLiteral("Are you sure you want to delete 3 lists? This cannot be undone. Synced forces go too."));
    EXPECT_EQ(listsDeletedText(1), QStringLiteral("1 list deleted"));
    EXPECT_EQ(listsDeletedText(3), QStringLiteral("3 lists deleted"));
    EXPECT_FALSE(alsoDeleteListsText(0, QString()));
    EXPECT_EQ(alsoDeleteListsText(1, QString()), QStringLiteral("Also delete the 1 list built with this game system"));
    EXPECT_EQ(alsoDeleteListsText(2, QStringLiteral("Note")),
              QStringLiteral("Also delete the 2 lists built with this game system. Note"));
    EXPECT_EQ(gameSystemDeletedText(0, false), QStringLiteral("Game system deleted successfully"));
    EXPECT_EQ(gameSystemDeletedText(2, true), QStringLiteral("Game system and 2 lists deleted"));
    EXPECT_EQ(gameSystemDeletedText(1, true), QStringLiteral("Game system and 1 list deleted"));
}

TEST(SettingsText, ListsOfUninstalledSystems)
{
    // Only the exact id counts as installed, so a case difference is enough to make a list
    // orphaned. Lists with an empty id or the dashed hex id are never orphaned, and the short
    // dashed fragments at the end fail the id-shape check.
    const QStringList installed{QStringLiteral("wh40k-10e_main")};
    auto list = [](const char *system) {
        ArmyListMetadata row;
        row.id = QStringLiteral("l");
        row.name = QStringLiteral("n");
        row.gameSystemId = QString::fromLatin1(system);
        return row;
    };
    struct Case
    {
        const char *system;
        bool loaded;
        bool expected;
    } cases[] = {
        {"", true, false},
        {"e3a1-9c2f-77b0", true, false},
        {"wh40k-10e_main", true, false},
        {"WH40K-10E_main", true, true},
        {"horus-heresy_main", true, true},
        // Until the installed systems have loaded once, no list counts as orphaned.
        {"horus-heresy_main", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.system) + (c.loaded ? " loaded" : " loading"));
        EXPECT_EQ(isFromUninstalledSystem(list(c.system), installed, c.loaded), c.expected);
    }
    EXPECT_FALSE(looksLikeBattleScribeId(QStringLiteral("e3a1")));
    EXPECT_FALSE(looksLikeBattleScribeId(QStringLiteral("e3a1-9c2")));
}

TEST(SettingsText, LastSyncedIsLocalTimeToTheSecond)
{
    // A UTC stamp with milliseconds is shown in local time to the second; empty or unparseable
    // input gives an empty string.
    const QString utc = QStringLiteral("2026-03-04T05:06:07.891Z");
    const QDateTime expected = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc()).toLocalTime();
    EXPECT_EQ(lastSyncedText(utc),
              QStringLiteral("Last synced: ") + expected.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    EXPECT_EQ(lastSyncedText(QString()), QString());
    EXPECT_EQ(lastSyncedText(QStringLiteral("soon")), QString());
}

} // namespace
} // namespace kestrine
