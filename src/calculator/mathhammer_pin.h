#pragma once

#include "dice/mathhammer_config.h"

#include "gamedata/selection.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace kestrine {

// A firing weapon with the user's edits applied, and how many fire.
using PinnedWeapon = std::pair<ProfilePtr, qint64>;

// A pinned loadout: what fired, with which modifiers, for which units and points. Holds value
// copies of its profiles and configuration, so it outlives the screen that pinned it.
class MathhammerPin final
{
public:
    MathhammerPin(int feelNoPain, const MathhammerConfig &config, int points, QStringList names,
                  const std::vector<PinnedWeapon> &weapons);

    [[nodiscard]] const QStringList &names() const { return _names; }
    [[nodiscard]] const MathhammerConfig &config() const { return _config; }
    [[nodiscard]] int feelNoPain() const { return _feelNoPain; }
    [[nodiscard]] bool frozen() const { return _frozen; }
    void setFrozen(bool frozen) { _frozen = frozen; }
    [[nodiscard]] int points() const { return _points; }
    [[nodiscard]] const std::vector<PinnedWeapon> &weapons() const { return _weapons; }
    [[nodiscard]] const QString &loadoutFingerprint() const { return _loadoutFingerprint; }
    [[nodiscard]] const QString &modifiersFingerprint() const { return _modifiersFingerprint; }

    // The modifiers are compared only when a configuration is given.
    [[nodiscard]] bool sameAs(const std::vector<PinnedWeapon> &weapons, int points, int feelNoPain,
                              const std::optional<MathhammerConfig> &config = std::nullopt) const;

    [[nodiscard]] static QString loadoutFingerprintOf(const std::vector<PinnedWeapon> &weapons, int points);
    [[nodiscard]] static QString modifiersFingerprintOf(const MathhammerConfig &config, int feelNoPain);
    [[nodiscard]] static QString namesShown(const QStringList &names, int n);

    [[nodiscard]] QString description() const;
    [[nodiscard]] QString comparedVs(int n) const;

private:
    [[nodiscard]] QString attackType() const;

    QStringList _names;
    MathhammerConfig _config;
    int _feelNoPain;
    bool _frozen = true;
    int _points;
    std::vector<PinnedWeapon> _weapons;
    QString _loadoutFingerprint;
    QString _modifiersFingerprint;
};

} // namespace kestrine
