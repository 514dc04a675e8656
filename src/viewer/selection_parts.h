#pragma once

#include "gamedata/selection.h"

namespace kestrine::viewer {

// A selection's children and profiles, empty when absent.
inline const SelectionList &childrenOf(const Selection &selection)
{
    static const SelectionList none;
    return selection.selections ? *selection.selections : none;
}

inline const ProfileList &profilesOf(const Selection &selection)
{
    static const ProfileList none;
    return selection.profiles ? *selection.profiles : none;
}

// Type name holding "weapon" in any letter case.
inline bool isWeaponProfile(const Profile &profile)
{
    return profile.typeName.contains(QStringLiteral("weapon"), Qt::CaseInsensitive);
}

} // namespace kestrine::viewer
