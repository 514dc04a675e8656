/*
 * Gives text forms for the import record: names for stages and roles, and one-line summaries of
 * items, item groups, units and warnings.
 */
#include "text_import/import_recipe.h"

namespace kestrine {

QString importStageText(ImportStage stage)
{
    switch (stage) {
    case ImportStage::parse:
        return QStringLiteral("ImportStage.parse");
    case ImportStage::header:
        return QStringLiteral("ImportStage.header");
    case ImportStage::unit:
        return QStringLiteral("ImportStage.unit");
    case ImportStage::attach:
        return QStringLiteral("ImportStage.attach");
    case ImportStage::finalize:
        return QStringLiteral("ImportStage.finalize");
    }
    // Reached only for a value outside the listed cases, giving an empty string.
    return {};
}

QString attachRoleName(AttachRole role)
{
    switch (role) {
    case AttachRole::leader:
        return QStringLiteral("leader");
    case AttachRole::bodyguard:
        return QStringLiteral("bodyguard");
    case AttachRole::support:
        return QStringLiteral("support");
    }
    return {};
}

QString attachRoleText(AttachRole role)
{
    // The short name with a prefix, e.g. leader gives "AttachRole.leader".
    return QStringLiteral("AttachRole.") + attachRoleName(role);
}

QString ItemRecipe::text() const
{
    return QString::number(count) + QStringLiteral("x ") + name;
}

QString ItemGroupRecipe::text() const
{
    QStringList parts;
    for (const ItemRecipe &item : items)
        parts.append(item.text());
    return parts.join(QStringLiteral(", "));
}

QString UnitRecipe::text() const
{
    QString out = name + QStringLiteral(" (") + QString::number(points) + QStringLiteral(" pts");
    if (attachGroup) {
        out += QStringLiteral(", group ") + QString::number(*attachGroup) + u' ' +
               (role ? attachRoleName(*role) : QString());
    }
    return out + u')';
}

QString ImportWarning::text() const
{
    return unit ? *unit + QStringLiteral(": ") + message : message;
}

} // namespace kestrine
