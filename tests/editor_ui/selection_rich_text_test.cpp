/*
 * Tests the conversion of selection text into rich-text HTML and the profile sections built from
 * an entry's profiles. The first test feeds sample strings through selectionRichTextHtml and
 * checks fragments that must appear or be absent, then checks that the label factory uses rich
 * text without opening external links. The second builds profiles with the local profile helper.
 * It checks block order, titles and which characteristics are shown, and that keyword chips call
 * the supplied callback.
 */
#include "editor/ui/selection_info_sections.h"
#include "editor/ui/selection_rich_text.h"

#include "gamedata/profile.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

TEST(SelectionRichTextTest, MarkupBulletsAndBreaksRenderAndOutsideMarkupStaysText)
{
    // Each case lists HTML fragments that must appear and source fragments that must be gone. Bold
    // markers turn into a bold span, newlines into <br>, and square marks and dash lines into
    // bullets on new lines. Raw HTML is escaped, so the tags and the link show as text.
    const struct
    {
        QString text;
        QStringList contains;
        QStringList absent;
    } cases[] = {
        {u"Hits on **6+** only"_qs, {u"font-weight: bold\">6+</span>"_qs}, {u"**"_qs}},
        {u"First.\nSecond."_qs, {u"First.<br>Second."_qs}, {}},
        {u"Pick one: \u25A0 Fury \u25A0 Wrath"_qs, {u"Pick one:<br>\u2022 Fury<br>\u2022 Wrath"_qs}, {u"\u25A0"_qs}},
        {u"Choices:\n- Fury\n- Wrath"_qs, {u"<br>\u2022 Fury<br>\u2022 Wrath"_qs}, {u"- Fury"_qs}},
        {u"<img src=\"http://example.com/x.png\"> & <b>x</b>"_qs,
         {u"&lt;img src=&quot;http://example.com/x.png&quot;&gt; &amp; &lt;b&gt;x&lt;/b&gt;"_qs},
         {u"<img"_qs, u"<b>"_qs}},
    };
    for (const auto &c : cases) {
        const QString html = selectionRichTextHtml(c.text, 14);
        for (const QString &part : c.contains)
            EXPECT_TRUE(html.contains(part)) << html.toStdString();
        for (const QString &part : c.absent)
            EXPECT_FALSE(html.contains(part)) << html.toStdString();
    }
    // The unique_ptr owns the label. With openExternalLinks false, the label does not open links
    // in its text by itself.
    std::unique_ptr<QLabel> label(selectionRichTextLabel(u"**A**"_qs, 14));
    EXPECT_EQ(label->textFormat(), Qt::RichText);
    EXPECT_FALSE(label->openExternalLinks());
}

// Builds a profile whose characteristics take each key and value in order, with an empty second
// field.
std::shared_ptr<Profile> profile(const QString &id, const QString &name, const QString &type,
                                 const QList<std::pair<QString, QString>> &values)
{
    auto made = std::make_shared<Profile>();
    made->id = id;
    made->name = name;
    made->typeName = type;
    for (const auto &[key, value] : values)
        made->characteristics.push_back(Characteristic(key, QString(), value));
    return made;
}

TEST(SelectionRichTextTest, OtherGamesListProfilesWithTitlesTypesAndAGrid)
{
    SelectionEntry entry;
    entry.name = u"Warden"_qs;
    // own differs from the entry name Warden only in case and carries an empty Unused value. The
    // expectations below show it first, untitled, and without that empty characteristic.
    const auto own = profile(u"p2"_qs, u"warden"_qs, u"Unit"_qs, {{u"Move"_qs, u"5"_qs}, {u"Unused"_qs, u""_qs}});
    entry.profiles = SharedList<Profile>{
        profile(u"p1"_qs, u"Halberd"_qs, u"Weapon"_qs, {{u"Reach"_qs, u"2"_qs}, {u"Rule"_qs, u"**Cleave**"_qs}}), own};
    const Selection selection(u"s"_qs, u"Warden"_qs, u"e"_qs, 1);
    std::unique_ptr<QWidget> section(SelectionInfoSections::buildProfile(entry.profiles, entry, selection, selection, false));
    ASSERT_NE(section, nullptr);
    const QList<QWidget *> blocks = section->findChildren<QWidget *>(u"genericProfile"_qs);
    ASSERT_EQ(blocks.size(), 2);
    // The unit's own profile comes first and untitled; the weapon keeps its name and type.
    EXPECT_EQ(blocks[0]->property("profileName").toString(), u"warden");
    EXPECT_EQ(blocks[0]->findChild<QLabel *>(u"profileName"_qs), nullptr);
    EXPECT_EQ(blocks[1]->findChild<QLabel *>(u"profileName"_qs)->text(), u"Halberd");
    EXPECT_EQ(blocks[1]->findChild<QLabel *>(u"profileType"_qs)->text(), u"Weapon");
    QStringList shown;
    for (QLabel *value : section->findChildren<QLabel *>(u"characteristicValue"_qs))
        shown << value->property("characteristic").toString();
    // Unused is dropped because its value is empty, and own's Move comes before the weapon's Reach
    // and Rule.
    EXPECT_EQ(shown, (QStringList{u"Move"_qs, u"Reach"_qs, u"Rule"_qs}));
    // The last value is Rule, whose **Cleave** markup renders as bold.
    EXPECT_TRUE(section->findChildren<QLabel *>(u"characteristicValue"_qs).back()->text().contains(u"bold"));

    // Where the game has reference data, keywords are chips that open it.
    own->characteristics.push_back(Characteristic(u"Keywords"_qs, QString(), u"Infantry, Hero"_qs));
    QStringList tapped;
    std::unique_ptr<QWidget> tappable(SelectionInfoSections::buildProfile(
        entry.profiles, entry, selection, selection, false, [&](const QString &keyword) { tapped << keyword; }));
    const QList<QAbstractButton *> chips = tappable->findChildren<QAbstractButton *>(u"keywordChip"_qs);
    ASSERT_EQ(chips.size(), 2);
    chips[1]->click();
    EXPECT_EQ(tapped, QStringList{u"Hero"_qs});
}

} // namespace
} // namespace kestrine::test
