/*
 * Pure text helpers for the settings screen: input cleaning, percent and deletion labels with
 * singular and plural forms, a check for hex-group ids and uninstalled systems, and a local-time
 * "last synced" line. None of them keeps state, so each can be called in any order.
 */
#include "settings/settings_text.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace kestrine::settings_text {

QString sanitizeText(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Tab (0x09), line feed (0x0A) and carriage return (0x0D) fall outside these ranges and
        // are kept. Everything from 0x20 up, including 0x7F, passes through unchanged.
        const bool control = u <= 0x08 || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F);
        if (control)
            continue;
        result.append(u == u'\n' || u == u'\r' ? QChar(u' ') : c);
    }
    // The cut comes before trimming, so 100 units ending in spaces come back shorter than 100. A
    // line break that became a space at the end is trimmed too.
    if (result.size() > kPlayerFieldMaxLength)
        result.truncate(kPlayerFieldMaxLength);
    qsizetype end = result.size();
    while (end > 0 && result.at(end - 1).isSpace())
        --end;
    result.truncate(end);
    return result;
}

QString percentLabel(double multiplier)
{
    // std::round rounds halves away from zero: 0.125 gives 12.5, which becomes "13%", and 1.25
    // gives "125%".
    return QString::number(static_cast<long long>(std::round(multiplier * 100))) + u'%';
}

QString deleteListsLabel(int count)
{
    return count == 1 ? QStringLiteral("Delete 1 List")
                      : QStringLiteral("Delete %1 Lists").arg(count);
}

QString deleteListsQuestion(const QStringList &names, const QString &qvNote)
{
    // Any count other than one, zero included, uses the numeric form.
    QString question = names.size() == 1
        ? QStringLiteral("Are you sure you want to delete \"%1\"? This cannot be undone.").arg(names.first())
        : QStringLiteral("Are you sure you want to delete %1 lists? This cannot be undone.").arg(names.size());
    if (!qvNote.isEmpty())
        question += u' ' + qvNote;
    return question;
}

QString listsDeletedText(int count)
{
    return count == 1 ? QStringLiteral("1 list deleted") : QStringLiteral("%1 lists deleted").arg(count);
}

std::optional<QString> alsoDeleteListsText(int count, const QString &qvNote)
{
    // Zero or a negative count yields no check box at all.
    if (count <= 0)
        return std::nullopt;
    QString text = count == 1
        ? QStringLiteral("Also delete the 1 list built with this game system")
        : QStringLiteral("Also delete the %1 lists built with this game system").arg(count);
    if (!qvNote.isEmpty())
        text += QStringLiteral(". ") + qvNote;
    return text;
}

QString gameSystemDeletedText(int deletedLists, bool listsDeleted)
{
    if (!listsDeleted)
        return QStringLiteral("Game system deleted successfully");
    return deletedLists == 1 ? QStringLiteral("Game system and 1 list deleted")
                             : QStringLiteral("Game system and %1 lists deleted").arg(deletedLists);
}

bool looksLikeBattleScribeId(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]{4}(-[0-9a-fA-F]{4})+$"));
    return pattern.match(text).hasMatch();
}

bool isFromUninstalledSystem(const ArmyListMetadata &list, const QStringList &installedIds,
                             bool installedIdsLoaded)
{
    // Before the ids have loaded, and for lists with no system id or a hex-group id, the answer is
    // always false. Only a non-empty, non-hex id missing from the exact-case list counts.
    if (!installedIdsLoaded || list.gameSystemId.isEmpty() || looksLikeBattleScribeId(list.gameSystemId))
        return false;
    return !installedIds.contains(list.gameSystemId, Qt::CaseSensitive);
}

QString lastSyncedText(const QString &isoUtc)
{
    if (isoUtc.isEmpty())
        return {};
    // The parse tries the form with milliseconds first and falls back to plain ISO.
    QDateTime time = QDateTime::fromString(isoUtc, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(isoUtc, Qt::ISODate);
    if (!time.isValid())
        return {};
    // A time with no zone parses as local time and is taken as UTC here. A trailing "Z" or a "+"
    // offset leaves it unchanged.
    if (time.timeSpec() == Qt::LocalTime && !isoUtc.endsWith(u'Z') && !isoUtc.contains(u'+'))
        time.setTimeSpec(Qt::UTC);
    return QStringLiteral("Last synced: ") + time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace kestrine::settings_text
