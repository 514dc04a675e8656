/*
 * Builds weapon profiles and the ranged default config shared by the dice tests. weapon stores its
 * arguments as characteristics named Range, A, BS, S, AP, D and Keywords, with "-" for no keywords
 * and a 24" range by default.
 */
#pragma once

#include "dice/mathhammer_config.h"
#include "gamedata/profile.h"

#include <memory>

namespace kestrine::test {

inline std::shared_ptr<Profile> weapon(const QString &name, const QString &attacks, const QString &skill,
    const QString &strength, const QString &ap, const QString &damage, const QString &keywords = QStringLiteral("-"),
    const QString &range = QStringLiteral("24\""))
{
    auto profile = std::make_shared<Profile>();
    profile->name = name;
    profile->characteristics = {Characteristic(QStringLiteral("Range"), {}, range),
        Characteristic(QStringLiteral("A"), {}, attacks), Characteristic(QStringLiteral("BS"), {}, skill),
        Characteristic(QStringLiteral("S"), {}, strength), Characteristic(QStringLiteral("AP"), {}, ap),
        Characteristic(QStringLiteral("D"), {}, damage), Characteristic(QStringLiteral("Keywords"), {}, keywords)};
    return profile;
}

inline MathhammerConfig rangedConfig()
{
    return MathhammerConfig::defaults(true);
}

} // namespace kestrine::test
