#include "viewer/ui/roster_panel.h"

#include <QFrame>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

Stratagem stratagem(const QString &name, const char *key)
{
    Stratagem s;
    s.id = name;
    s.name = name;
    s.key = QString::fromLatin1(key);
    s.cpCost = 1;
    return s;
}

QStringList cardTitles(const RosterPanel &panel)
{
    QStringList titles;
    for (QFrame *card : panel.findChildren<QFrame *>()) {
        if (card->objectName().startsWith(u"card_"))
            titles.append(card->findChild<QToolButton *>(u"cardToggle"_qs)->text());
    }
    return titles;
}

TEST(RosterPanelSections, FactionPickShowsRulesAndOrderedStratagemsWithoutUnits)
{
    ViewerData data;
    RosterReferenceData &reference = data.opponentSide.reference;
    reference.detachmentName = u"Gladius Task Force"_qs;
    reference.armyRules = QList<ArmyRule>{{u"oath"_qs, u"Oath of Moment"_qs, u"<b>Re-roll</b> hits"_qs}};
    reference.detachmentRules = QList<DetachmentRule>{{u"cd"_qs, u"Combat Doctrines"_qs, u"Once per battle"_qs}};
    reference.stratagems = QList<Stratagem>{stratagem(u"Storm of Fire"_qs, "yourturn"),
                                            stratagem(u"Armour of Contempt"_qs, "EitherPlayer")};
    reference.genericStratagems = QList<Stratagem>{stratagem(u"Command Re-roll"_qs, "eitherplayer")};
    bool cleared = false;
    RosterPanel::Hooks hooks;
    hooks.onClearOpponent = [&] { cleared = true; };
    RosterPanel panel(data, nullptr, true, nullptr, hooks);
    EXPECT_EQ(cardTitles(panel), (QStringList{u"Army Rules"_qs, u"Detachment Rules"_qs, u"Stratagems"_qs,
                                              u"Generic Stratagems"_qs}));
    QStringList stratagems;
    for (QFrame *card : panel.findChildren<QFrame *>(u"stratagemCard"_qs))
        stratagems.append(card->findChild<QLabel *>()->text());
    EXPECT_EQ(stratagems.mid(0, 2), (QStringList{u"Armour of Contempt"_qs, u"Storm of Fire"_qs}));
    // Reference text is shown as text.
    bool plain = false;
    for (QLabel *label : panel.findChildren<QLabel *>())
        plain = plain || (label->text() == u"<b>Re-roll</b> hits" && label->textFormat() == Qt::PlainText);
    EXPECT_TRUE(plain);

    data.locked = true;
    panel.rebuild();
    EXPECT_FALSE(panel.findChild<QWidget *>(u"clearOpponentButton"_qs)->isEnabled());
    EXPECT_FALSE(cleared);
}

} // namespace
} // namespace kestrine
