/*
 * Builds the snapshot kept by a pin. The constructor copies every weapon profile and drops targets
 * from the configuration. It then derives two fingerprints as compact JSON text: one from the
 * points and weapons, and one from feel-no-pain and the configuration's modifier values. sameAs
 * recomputes these for the current state and compares the strings. The remaining helpers format
 * unit names and the attack kind for labels.
 */
#include "calculator/mathhammer_pin.h"

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

// Each profile is copied, so later edits to the caller's profiles do not change the pin. A null
// profile stays null.
std::vector<PinnedWeapon> copiesOf(const std::vector<PinnedWeapon> &weapons)
{
    std::vector<PinnedWeapon> copies;
    copies.reserve(weapons.size());
    for (const auto &[profile, count] : weapons)
        copies.emplace_back(profile ? std::make_shared<Profile>(*profile) : nullptr, count);
    return copies;
}

// Numbers JSON cannot hold are written as their text.
Json encodable(const Json &value)
{
    // Only arrays are walked; a non-finite number inside an object is passed through unchanged.
    if (value.is_number_float() && !std::isfinite(value.get<double>()))
        return QString::number(value.get<double>());
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &item : value)
            out.push_back(encodable(item));
        return out;
    }
    return value;
}

} // namespace

// The fingerprints are computed from the members _weapons and _config, which works only because
// those members are declared before the fingerprints in the header. Emptying the targets keeps
// them out of the modifiers fingerprint.
MathhammerPin::MathhammerPin(int feelNoPain, const MathhammerConfig &config, int points, QStringList names,
                             const std::vector<PinnedWeapon> &weapons)
    : _names(std::move(names))
    , _config(config.withTargets({}))
    , _feelNoPain(feelNoPain)
    , _points(points)
    , _weapons(copiesOf(weapons))
    , _loadoutFingerprint(loadoutFingerprintOf(_weapons, points))
    , _modifiersFingerprint(modifiersFingerprintOf(_config, feelNoPain))
{
}

// Points come first, then one array per weapon. For example, 90 points and one weapon "Bolter" ×10
// with S=4 give [90,["Bolter",10,"S=4"]]. The order of weapons and characteristics matters. A null
// profile contributes an empty name and no characteristics.
QString MathhammerPin::loadoutFingerprintOf(const std::vector<PinnedWeapon> &weapons, int points)
{
    Json print = Json::array({points});
    for (const auto &[profile, count] : weapons) {
        Json weapon = Json::array();
        weapon.push_back(profile ? profile->name : QString());
        weapon.push_back(count);
        if (profile) {
            for (const Characteristic &c : profile->characteristics)
                weapon.push_back(c.name + u'=' + c.value);
        }
        print.push_back(std::move(weapon));
    }
    return dumpCompact(print);
}

QString MathhammerPin::modifiersFingerprintOf(const MathhammerConfig &config, int feelNoPain)
{
    return dumpCompact(Json::array({feelNoPain, encodable(config.modifierValues())}));
}

bool MathhammerPin::sameAs(const std::vector<PinnedWeapon> &weapons, int points, int feelNoPain,
                           const std::optional<MathhammerConfig> &config) const
{
    if (loadoutFingerprintOf(weapons, points) != _loadoutFingerprint)
        return false;
    // Without a configuration, only the loadout is compared.
    return !config || modifiersFingerprintOf(*config, feelNoPain) == _modifiersFingerprint;
}

QString MathhammerPin::namesShown(const QStringList &names, int n)
{
    // For names [A, B, C], n = 1 gives "A + 2 more" and n = 5 is clamped to 3, giving "A, B, C".
    // An empty list gives an empty string, because rest is then negative.
    const int shown = std::clamp(n, 1, std::max<int>(1, int(names.size())));
    QString text = names.mid(0, shown).join(QStringLiteral(", "));
    const qsizetype rest = names.size() - shown;
    if (rest > 0)
        text += QStringLiteral(" + ") + QString::number(rest) + QStringLiteral(" more");
    return text;
}

QString MathhammerPin::attackType() const
{
    return _config.isRanged ? QStringLiteral("ranged") : QStringLiteral("melee");
}

QString MathhammerPin::description() const
{
    QString text = namesShown(_names, 1);
    // Points below 1 are left out of the label.
    if (_points >= 1)
        text += QStringLiteral(" (") + QString::number(_points) + QStringLiteral(" pts)");
    return text + QStringLiteral(", ") + attackType();
}

QString MathhammerPin::comparedVs(int n) const
{
    return QStringLiteral("Compared vs ") + namesShown(_names, n) + QStringLiteral(", ") + attackType();
}

} // namespace kestrine
