/*
 * Builds the English texts for broken constraints from the name path, the constraint's type, value
 * and scope, and the count found. violationMessage chooses between two wordings: the terse
 * requires form, and a plain-language form that changes with scope and with whether a group is
 * involved. customMessage instead fills in the constraint's own message template. Every form
 * starts with the path joined by ' > '.
 */
#include "rules/validation/constraint_wording.h"

#include "gamedata/selection_entry.h"

namespace kestrine::ConstraintWording {

namespace {

QString number(qint64 value)
{
    return QString::number(value);
}

} // namespace

QString joinedPath(const QStringList &path)
{
    return path.join(u" > ");
}

QString requiresMessage(const Constraint &constraint, const QStringList &path, qint64 count,
                        const QString &countedNoun, const SelectionEntryGroup *currentGroup)
{
    // Example: path {Squad, Sergeant}, scope force, type max, value 1, no counted noun and count 2
    // give 'Squad > Sergeant (in force): requires max of 1, but has 2'.
    QString text = joinedPath(path);
    if (constraint.scope == u"force")
        text += u" (in force)"_qs;
    if (currentGroup)
        text += u" > "_qs + currentGroup->name;
    text += u": requires "_qs + constraint.type + u" of "_qs + number(constraint.value);
    if (!countedNoun.isEmpty())
        text += u' ' + countedNoun;
    return text + u", but has "_qs + number(count);
}

QString plainCountRuleMessage(qint64 count, const std::optional<QString> &groupName, int value,
                              const QStringList &path, const QString &scope, const QString &type)
{
    const QString joined = joinedPath(path);
    const QString n = number(count);
    const QString v = number(value);
    if (groupName) {
        const QString &g = *groupName;
        if (type == u"max")
            return value == 1 ? joined + u": only one "_qs + g + u" allowed, but "_qs + n + u" chosen."_qs
                              : joined + u": at most "_qs + v + QChar(u' ') + g + u" allowed, but "_qs + n + u" chosen."_qs;
        if (type == u"min") {
            // Only a minimum of 1 with nothing chosen gets the short 'needs a choice.' wording;
            // every other minimum states both numbers.
            if (value == 1 && count == 0)
                return joined + u": "_qs + g + u" needs a choice."_qs;
            return joined + u": "_qs + g + u" needs at least "_qs + v + u" choices, but has "_qs + n + QChar(u'.');
        }
        // Any type other than max or min falls through to the 'exactly' wording.
        return joined + u": "_qs + g + u" needs exactly "_qs + v + u" choices, but has "_qs + n + QChar(u'.');
    }
    // For roster or force scope the message names only the last path element and adds ' per
    // force'. Example: path {Army, HQ, Captain}, max 1 and count 2 give 'Captain: one per force,
    // but 2 taken.'
    const bool forceWide = scope == u"roster" || scope == u"force";
    const QString label = forceWide && !path.isEmpty() ? path.last() : joined;
    const QString suffix = forceWide ? u" per force"_qs : QString();
    if (type == u"max") {
        if (value == 1 && forceWide)
            return label + u": one per force, but "_qs + n + u" taken."_qs;
        return label + u": at most "_qs + v + suffix + u", but "_qs + n + u" taken."_qs;
    }
    if (type == u"min")
        return label + u": at least "_qs + v + suffix + u" needed, but "_qs + n + u" taken."_qs;
    return label + u": exactly "_qs + v + suffix + u" needed, but "_qs + n + u" taken."_qs;
}

QString violationMessage(const GameProfile &profile, const Constraint &constraint, const QStringList &path,
                         qint64 count, const QString &countedNoun, const SelectionEntryGroup *currentGroup)
{
    // A non-empty counted noun forces the requires form even outside isWh40k profiles, because the
    // plain form takes no noun.
    if (profile.isWh40k() || !countedNoun.isEmpty())
        return requiresMessage(constraint, path, count, countedNoun, currentGroup);
    return plainCountRuleMessage(count, currentGroup ? std::optional<QString>(currentGroup->name) : std::nullopt,
                                 constraint.value, path, constraint.scope, constraint.type);
}

QString customMessage(const Constraint &constraint, const QStringList &path, const QString &thisName)
{
    QString text = constraint.message;
    // Every occurrence of each placeholder is replaced; any other braces stay as written.
    text.replace(u"{this}"_qs, thisName);
    text.replace(u"{value}"_qs, number(constraint.value));
    return joinedPath(path) + u": "_qs + text;
}

} // namespace kestrine::ConstraintWording
