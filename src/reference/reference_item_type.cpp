/*
 * Turns ReferenceItemType values into fixed text names and back through one shared table, so both
 * directions agree. A type missing from the table gives the empty text.
 */
#include "reference/reference_search_result.h"

#include <array>
#include <utility>

namespace kestrine {

namespace {

constexpr std::array<std::pair<ReferenceItemType, const char16_t *>, 11> kNames{{
    {ReferenceItemType::faction, u"faction"},
    {ReferenceItemType::detachment, u"detachment"},
    {ReferenceItemType::unit, u"unit"},
    {ReferenceItemType::coreRule, u"coreRule"},
    {ReferenceItemType::stratagem, u"stratagem"},
    {ReferenceItemType::enhancement, u"enhancement"},
    {ReferenceItemType::weaponAbility, u"weaponAbility"},
    {ReferenceItemType::primaryMission, u"primaryMission"},
    {ReferenceItemType::secondaryMission, u"secondaryMission"},
    {ReferenceItemType::chapterApproved, u"chapterApproved"},
    {ReferenceItemType::legendsUnit, u"legendsUnit"},
}};

} // namespace

QString referenceItemTypeName(ReferenceItemType type)
{
    for (const auto &[value, name] : kNames) {
        if (value == type)
            return QString::fromUtf16(name);
    }
    return {};
}

std::optional<ReferenceItemType> referenceItemTypeFromName(const QString &name)
{
    for (const auto &[value, text] : kNames) {
        // The match is exact and case-sensitive, so "coreRule" gives the value while "CoreRule"
        // gives none.
        if (name == QStringView(text))
            return value;
    }
    return std::nullopt;
}

} // namespace kestrine
