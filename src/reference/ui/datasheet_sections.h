#pragma once

#include "foundation/json.h"
#include "rules/reference/reference_records.h"

#include <QColor>
#include <QList>
#include <QString>

class QWidget;

namespace kestrine {

class CollapsibleCard;

// What the sections of one datasheet are built from.
struct DatasheetInput
{
    Json detail = Json::object();
    QList<ArmyRule> armyRules;
    // The raw row of the page's unit (composition text and base size).
    Json unitRow = Json::object();
    QString factionName;
};

// The sections of a unit's datasheet page as section cards; a section with nothing to show is
// left out of the lists.
namespace DatasheetSections {

// Statistics, invulnerable save, ranged and melee weapons.
[[nodiscard]] QList<QWidget *> leftColumn(const DatasheetInput &input);
// Abilities to keywords, in the page's order.
[[nodiscard]] QList<QWidget *> rightColumn(const DatasheetInput &input);

// A section card: the title bold at 16, open at first, its content inset by the given amount.
[[nodiscard]] CollapsibleCard *sectionCard(const QString &title, QWidget *content, int inset = 12);
// A chip that opens the rule dialog of its description; not tappable without one.
[[nodiscard]] QWidget *abilityChip(const QString &name, const QString &description);
// The look of the chips, label boxes and table cells of the sections; set once on their holder.
[[nodiscard]] QString styleSheet();
// Rich text of the inline mark-up at size 12 in the colour.
[[nodiscard]] QWidget *richDescription(const QString &text, const QColor &colour);

} // namespace DatasheetSections

} // namespace kestrine
