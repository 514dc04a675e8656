// Rules of a detachment: its own rules assembled from their text components, then its titled
// detail blocks of bullets.
#include "reference/stratagem_service.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "reference/reference_ids.h"
#include "reference/reference_text_normalizer.h"
#include "reference/rule_components.h"


namespace kestrine {

namespace {

using ReferenceTables::rows;
using ReferenceTables::textOf;
using ReferenceTables::valueOf;
using RuleComponents::cleanedColumn;

// Component types that take part in a rule's text; components of any other type are ignored.
const QStringList kDetachmentComponentTypes{QStringLiteral("text"),  QStringLiteral("header"),
                                            QStringLiteral("accordion"), QStringLiteral("image"),
                                            QStringLiteral("boxedText"), QStringLiteral("textBold"),
                                            QStringLiteral("bullets")};
// Put before each bullet only when a detail block has more than one bullet.
const QString kBulletMark = QStringLiteral("\u25A0 ");

// Headers and bold text become **text** with no line break. A bullet that is just "-" contributes
// nothing. Images contribute their alt text plus a newline, and other types their text plus a
// newline.
QString componentPiece(const Json &component)
{
    const QString type = textOf(component, "type").value_or(QString());
    if (type == u"header" || type == u"textBold")
        return u"**"_qs + cleanedColumn(component, "textContent") + u"**"_qs;
    if (type == u"bullets") {
        const QString text = cleanedColumn(component, "textContent");
        return text == u"-" ? QString() : text;
    }
    if (type == u"accordion")
        return RuleComponents::accordionPiece(component);
    if (type == u"image")
        return cleanedColumn(component, "altText") + u'\n';
    return cleanedColumn(component, "textContent") + u'\n';
}

// Scans the whole rule_container_component table for components whose detachmentRuleId matches the
// rule's stored id. They are ordered by display order before joining.
QString ruleText(const Json *tables, const Json &rule)
{
    const Json &id = valueOf(rule, "id");
    RuleComponents::Rows components;
    for (const Json &component : rows(tables, "rule_container_component")) {
        if (ReferenceIds::sameAsStored(valueOf(component, "detachmentRuleId"), id)
            && kDetachmentComponentTypes.contains(textOf(component, "type").value_or(QString())))
            components.append(&component);
    }
    RuleComponents::sortByDisplayOrder(components);
    QStringList pieces;
    for (const Json *component : components)
        pieces.append(componentPiece(*component));
    return RuleComponents::joinPieces(pieces);
}

// The records of a table whose column (as text) is the id, in order of their numeric display order.
RuleComponents::Rows detailRows(const Json *tables, const char *table, const char *column, const QString &id)
{
    RuleComponents::Rows found;
    for (const Json &row : rows(tables, table)) {
        if (row.is_object() && ReferenceIds::sameAsText(valueOf(row, column), id))
            found.append(&row);
    }
    RuleComponents::sortByNumericDisplayOrder(found);
    return found;
}

// Every word capitalised when the whole title is upper case.
QString titleCaseIfAllCaps(const QString &title)
{
    // A title with no letters also equals its upper case; it is split and rejoined unchanged. E.g.
    // "ARMY RULES" becomes "Army Rules", while "Army RULES" is left as it is.
    if (title.isEmpty() || title != title.toUpper())
        return title;
    // Splits on single spaces, so runs of spaces survive as empty words.
    QStringList words = title.split(u' ');
    for (QString &word : words) {
        if (!word.isEmpty())
            word = word.left(1) + word.mid(1).toLower();
    }
    return words.join(u' ');
}

// The detail blocks of a detachment, each with its bullets as the description.
QList<DetachmentRule> detachmentDetailRules(const Json *tables, const std::optional<QString> &detachmentId)
{
    QList<DetachmentRule> rules;
    // A missing or empty detachment id gives no detail rules.
    if (!detachmentId || detachmentId->isEmpty())
        return rules;
    for (const Json *detail : detailRows(tables, "detachment_detail", "detachmentId", *detachmentId)) {
        const QString id = textOf(*detail, "id").value_or(QString());
        QStringList bullets;
        for (const Json *bullet : detailRows(tables, "detachment_detail_bullet_point", "detachmentDetailId", id)) {
            const QString text = cleanedColumn(*bullet, "text");
            if (!text.isEmpty())
                bullets.append(text);
        }
        // Blocks without a non-empty bullet are skipped. In the description, bullets are separated
        // by blank lines.
        if (bullets.isEmpty())
            continue;
        if (bullets.size() > 1) {
            for (QString &bullet : bullets)
                bullet.prepend(kBulletMark);
        }
        const QString title = titleCaseIfAllCaps(cleanedColumn(*detail, "title"));
        // An empty title becomes "Details".
        rules.append(DetachmentRule{id, title.isEmpty() ? QStringLiteral("Details") : title, bullets.join(u"\n\n"_qs)});
    }
    return rules;
}

} // namespace

// Returns the detachment's own rules in detachment_rule order, followed by its detail blocks. A
// missing data file, an unknown name or a thrown exception each give an empty list, and the
// exception is logged.
QCoro::Task<QList<DetachmentRule>> StratagemService::getDetachmentRules(QString detachmentName)
{
    try {
        const TableMap tables = co_await loadedTablesUnlessFileMissing(QStringLiteral("Detachment rules data file not found"));
        if (!tables)
            co_return QList<DetachmentRule>{};
        const Json *detachment = findDetachmentByName(detachmentName);
        if (!detachment) {
            LoggingService::warning(QStringLiteral("detachment not found"));
            co_return QList<DetachmentRule>{};
        }
        const Json &detachmentId = valueOf(*detachment, "id");
        QList<DetachmentRule> rules;
        for (const Json &rule : rows(tables, "detachment_rule")) {
            if (ReferenceIds::sameAsStored(valueOf(rule, "detachmentId"), detachmentId))
                rules.append(DetachmentRule{textOf(rule, "id").value_or(QString()), cleanedColumn(rule, "name"),
                                            ruleText(tables.get(), rule)});
        }
        // Detail blocks go after the detachment's own rules, looked up by the detachment id as
        // text.
        rules.append(detachmentDetailRules(tables.get(), textOf(detachmentId)));
        co_return rules;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error loading detachment rules: ") + errorText(error));
    }
    co_return QList<DetachmentRule>{};
}

} // namespace kestrine
