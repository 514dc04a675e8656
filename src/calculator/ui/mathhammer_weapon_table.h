#pragma once

#include "calculator/mathhammer_loadout.h"

#include "gamedata/selection.h"

#include <QString>
#include <QStringList>
#include <QWidget>

namespace kestrine {

class MathhammerScreenModel;

// The numbers of a weapon's count chip: what the units carry, what fires by default and what fires.
struct MathhammerCountChip final
{
    int nominal = 1;
    int normal = 1;
    int current = 1;
    bool overridden = false;

    [[nodiscard]] QString text() const;
    [[nodiscard]] bool bold() const { return current != nominal || overridden; }
};

// The card of weapon profiles of the shown type: the models bar, a header row, one entry per
// multi-profile weapon with its choice of profile and one row per other weapon, each with its
// count chip, include box, bearer line, editable statline and keywords. Stateless: every control
// changes the model.
class MathhammerWeaponTable final : public QWidget
{
public:
    MathhammerWeaponTable(MathhammerScreenModel &model, bool wide, QWidget *parent = nullptr);

    // The statline columns of the fixed order that the profiles carry.
    [[nodiscard]] static QStringList columnsOf(bool ranged, const ProfileList &profiles);
    [[nodiscard]] static MathhammerCountChip countChip(const MathhammerScreenModel &model, const Profile &profile,
                                                       const MathhammerFiring &firing);
    // The "instead" line's reason for a weapon that some model groups do not use.
    [[nodiscard]] static QString droppedReason(bool ranged, bool firePistols, const MathhammerFiring &firing,
                                               const QString &profileKey);
    // A statline cell's pieces: split at every "■", later pieces prefixed, "*" on edited values.
    [[nodiscard]] static QStringList cellPieces(const QString &value, bool modified);

private:
    QWidget *entryOfGroup(int index);
    QWidget *rowOfSingle(const ProfilePtr &profile);
    QWidget *countChipButton(const ProfilePtr &profile, QWidget *parent);
    QWidget *includeBox(const QStringList &keys, bool ticked, QWidget *parent);
    QWidget *bearerLine(const Profile &profile, QWidget *parent);
    QWidget *statline(const ProfilePtr &profile, const QStringList &columns, QWidget *parent);
    QWidget *keywordsRow(const ProfilePtr &profile, QWidget *parent);
    QWidget *headerRow();

    MathhammerScreenModel &_model;
    bool _wide;
    MathhammerFiring _firing;
};

} // namespace kestrine
