// The weapon table's inputs of the calculator screen model: profile choices, inclusion,
// characteristic edits and added keywords.
#include "calculator/mathhammer_screen_model.h"

#include "calculator/mathhammer_weapon_names.h"

#include "foundation/logging_service.h"
#include "rules/engine/profile_key.h"

namespace kestrine {

namespace {

// Returns the first characteristic with that name, so later duplicates are never read. Returns
// null when there is none.
const Characteristic *firstNamed(const Profile &profile, const QString &name)
{
    for (const Characteristic &c : profile.characteristics) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

QString editKey(const Profile &profile, const QString &name)
{
    // Must match the key form setCharacteristicEdit stores, or edits would never be found.
    return profileKey(profile) + QStringLiteral("::") + name;
}

void debugLine(const QString &text)
{
    LoggingService::debug([text] { return text; });
}

} // namespace

// An out-of-range group, or a stored choice outside the group, reads as 0. For example, a stored 5
// in a two-profile group gives 0.
int MathhammerScreenModel::chosenVariant(int group) const
{
    if (group < 0 || std::size_t(group) >= _profileGroups.size())
        return 0;
    const int chosen = _variantChoice.value(group, 0);
    return chosen < 0 || chosen >= int(_profileGroups[std::size_t(group)].size()) ? 0 : chosen;
}

bool MathhammerScreenModel::hasPistolChoice() const
{
    // Pistols are a choice only for ranged weapons.
    return _isRanged && _loadout.hasPistolChoice(inPlayPredicate());
}

// The whole batch changes before a single update and one simulation refresh.
void MathhammerScreenModel::setWeaponsExcluded(const QStringList &profileKeys, bool excluded)
{
    for (const QString &key : profileKeys) {
        if (excluded)
            _excludedWeapons.insert(key);
        else
            _excludedWeapons.remove(key);
    }
    update();
    updateMonteCarloData();
}

QString MathhammerScreenModel::characteristicValue(const Profile &profile, const QString &name) const
{
    // An edit wins over the printed value, and "-" stands for a missing characteristic.
    if (const auto edit = _characteristicEdits.constFind(editKey(profile, name)); edit != _characteristicEdits.constEnd())
        return *edit;
    const Characteristic *printed = firstNamed(profile, name);
    return printed ? printed->value : QStringLiteral("-");
}

bool MathhammerScreenModel::isCharacteristicModified(const Profile &profile, const QString &name) const
{
    const Characteristic *printed = firstNamed(profile, name);
    // Modified when the printed characteristic is already marked so, or when an edit exists.
    return (printed && printed->isModified) || _characteristicEdits.contains(editKey(profile, name));
}

void MathhammerScreenModel::saveCharacteristicEdit(const Profile &profile, const QString &name, const QString &value)
{
    const Characteristic *characteristic = firstNamed(profile, name);
    const QString printed = characteristic ? characteristic->value : QStringLiteral("-");
    debugLine(QStringLiteral("EDITING WEAPON CHARACTERISTIC: %1 = %2 (original: %3)").arg(name, value, printed));
    // Comparison is by exact text, so entering the printed value again (or "-" for a missing
    // characteristic) removes the edit instead of storing one.
    if (value == printed) {
        debugLine(QStringLiteral("REMOVING MODIFICATION: %1 (same as original)").arg(name));
        setCharacteristicEdit(profileKey(profile), name, std::nullopt);
    } else {
        debugLine(QStringLiteral("SAVING MODIFICATION: %1 = %2").arg(name, value));
        setCharacteristicEdit(profileKey(profile), name, value);
    }
}

void MathhammerScreenModel::addKeyword(const Profile &profile, const QString &keyword)
{
    QStringList list = _addedKeywords.value(profileKey(profile));
    // Duplicates are found after normalising, but the keyword is stored as typed. The list is set
    // again even when nothing was added, which still updates.
    const QString normal = weapon_names::normalizeKeyword(keyword);
    const bool present = std::any_of(list.begin(), list.end(), [&normal](const QString &entry) {
        return weapon_names::normalizeKeyword(entry) == normal;
    });
    if (!present)
        list.append(keyword);
    setAddedKeywords(profileKey(profile), list);
}

void MathhammerScreenModel::removeKeyword(const Profile &profile, const QString &keyword)
{
    QStringList list = _addedKeywords.value(profileKey(profile));
    // removeOne compares exact text, not normalised text. An emptied list drops the profile's
    // entry through setAddedKeywords.
    list.removeOne(keyword);
    setAddedKeywords(profileKey(profile), list);
}

QStringList MathhammerScreenModel::printedKeywords(const Profile &profile) const
{
    // Read through characteristicValue, so an edited "Keywords" value counts. The text splits only
    // on ", ", and empty or "-" parts are dropped.
    const QString text = characteristicValue(profile, QStringLiteral("Keywords"));
    QStringList keywords;
    if (text.isEmpty() || text == u"-")
        return keywords;
    for (const QString &part : text.split(QStringLiteral(", "))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty() && trimmed != u"-")
            keywords.append(trimmed);
    }
    return keywords;
}

QStringList MathhammerScreenModel::shownAddedKeywords(const Profile &profile) const
{
    // Added keywords that now equal a printed one after normalising are hidden, not removed.
    QSet<QString> printed;
    for (const QString &keyword : printedKeywords(profile))
        printed.insert(weapon_names::normalizeKeyword(keyword));
    QStringList shown;
    for (const QString &keyword : _addedKeywords.value(profileKey(profile))) {
        if (!printed.contains(weapon_names::normalizeKeyword(keyword)))
            shown.append(keyword);
    }
    return shown;
}

} // namespace kestrine
