/*
 * Reads profiles and their characteristics from XML. It also keeps the per-characteristic token
 * bookkeeping that profile modifiers use to mark what they changed. Profile::fromXml reads every
 * characteristic first, then the profile's modifiers and modifier groups through the modifier
 * parsers. Copies are plain value copies that share the modifier handles.
 */
#include "gamedata/profile.h"

#include "gamedata/catalog_text_utils.h"

#include "foundation/xml_reader.h"

namespace kestrine {

// Normalising in the constructor means every characteristic, whether read from XML or built in
// code, holds a glyph-normalised value.
Characteristic::Characteristic(QString name, QString typeId, const QString &value, bool isModified,
                               QSet<QString> modifiedTokens,
                               QHash<QString, int> suppressedDuplicateAppends)
    : name(std::move(name))
    , typeId(std::move(typeId))
    , value(CatalogTextUtils::normalizeGlyphs(value))
    , isModified(isModified)
    , modifiedTokens(std::move(modifiedTokens))
    , suppressedDuplicateAppends(std::move(suppressedDuplicateAppends))
{}

Characteristic Characteristic::fromXml(const pugi::xml_node &element)
{
    // Bullets are restored before the constructor normalises glyphs, so normalisation sees the
    // restored text; the bookkeeping starts empty.
    return Characteristic(xml::text(element, "name"), xml::text(element, "typeId"),
                          CatalogTextUtils::restoreFlattenedBullets(xml::innerText(element)),
                          xml::flag(element, "isModified"));
}

void Characteristic::markTokenModified(const QString &token)
{
    const QString trimmed = token.trimmed();
    if (!trimmed.isEmpty())
        modifiedTokens.insert(trimmed);
}

bool Characteristic::isTokenModified(const QString &token) const
{
    // Example: " Move * " trims to "Move *", loses the star to become "Move ", and trims again to
    // "Move" before the lookup.
    QString key = token.trimmed();
    if (key.endsWith(QLatin1Char('*')))
        key.chop(1);
    return modifiedTokens.contains(key.trimmed());
}

Json Characteristic::toJson() const
{
    // The token set and append counts are left out, so the bookkeeping never reaches the JSON
    // form.
    return Json{{"name", name}, {"typeId", typeId}, {"value", value}, {"isModified", isModified}};
}

std::shared_ptr<Profile> Profile::fromXml(const pugi::xml_node &element)
{
    auto profile = std::make_shared<Profile>();
    profile->name = xml::text(element, "name");
    profile->typeId = xml::text(element, "typeId");
    profile->typeName = xml::text(element, "typeName");
    profile->hidden = xml::flag(element, "hidden");
    profile->id = xml::text(element, "id");
    profile->isModified = xml::flag(element, "isModified");
    // Every `characteristics` child is read in document order, not only the first.
    for (const pugi::xml_node list : element.children("characteristics")) {
        for (const pugi::xml_node child : list.children("characteristic"))
            profile->characteristics.push_back(Characteristic::fromXml(child));
    }
    profile->modifiers = parseModifiers(element);
    profile->modifierGroups = parseModifierGroups(element);
    return profile;
}

std::shared_ptr<Profile> Profile::deepCopy() const
{
    // Characteristics are values, so copying the profile copies them with their bookkeeping.
    return std::make_shared<Profile>(*this);
}

} // namespace kestrine
