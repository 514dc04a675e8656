/*
 * Recognises unit-size option names of the form "5 models" and tells which modifiers change
 * constraint values or repeat. Each function reads only its arguments, apart from the static
 * compiled pattern and exclusion list.
 */
#include "rules/picks/size_reconciler.h"

#include "rules/engine/list_helpers.h"

#include <QRegularExpression>

#include <algorithm>

namespace kestrine::SizeReconciler {

namespace {

// A modifier repeats when its repeats list is present and non-empty.
template <typename List> bool anyRepeats(const List &modifiers)
{
    return std::any_of(modifiers.begin(), modifiers.end(),
                       [](const auto &modifier) { return modifier->repeats && !modifier->repeats->empty(); });
}

} // namespace

std::optional<qint64> parseModelCountFromName(const QString &name)
{
    // The whole name must be optional spaces, digits, optional spaces, then "model" or "models" in
    // any case: "5 models" gives 5, "5 models + 1" gives none.
    static const QRegularExpression modelCountName(QStringLiteral("^\\s*(\\d+)\\s*models?\\s*$"),
                                                   QRegularExpression::CaseInsensitiveOption);
    const auto match = modelCountName.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 count = match.captured(1).toLongLong(&ok);
    // A digit run too large for qint64 fails to convert and gives none.
    return ok ? std::optional<qint64>(count) : std::nullopt;
}

bool isUnitSizeOptionGroup(const QStringList &names)
{
    // A single model-count name is not a group; two or more must all parse.
    return names.size() >= 2 && std::all_of(names.begin(), names.end(), [](const QString &name) {
               return parseModelCountFromName(name).has_value();
           });
}

bool isConstraintTargetingModifier(const QString &type, const QString &field,
                                   const std::function<bool(const QString &)> &isCostTypeId)
{
    static const QStringList excluded{QStringLiteral("category"), QStringLiteral("hidden"), QStringLiteral("name"),
                                      QStringLiteral("selections"), QStringLiteral("forces"), QStringLiteral("error")};
    // Only set, increment and decrement count; the excluded fields and, when a predicate is given,
    // cost type ids are left out.
    return (type == u"set" || type == u"increment" || type == u"decrement") && !excluded.contains(field)
        && field != u"51b2-306e-1021-d207" && !(isCostTypeId && isCostTypeId(field));
}

bool usesRepeats(const SelectionEntry &entry)
{
    return anyRepeats(detail::orEmpty(entry.modifiers));
}

bool usesRepeats(const EntryLink &link)
{
    return anyRepeats(link.modifiers);
}

} // namespace kestrine::SizeReconciler
