/*
 * Decides whether a saved unit default still fits the loaded data. optionsOf runs an OptionWriter
 * over an entry's children, building one text from their ids, names, types, hidden flags, default
 * picks, constraints and nesting, and collecting every id it meets. That text is hashed with SHA-1
 * into a fingerprint. check compares a record's stamped fingerprint with this one, and uses the
 * saved catalogue revisions against those from revisionsOf to tell a record newer than the loaded
 * data from one the data has moved past. An unstamped record is judged only by whether the entry
 * ids it picks are still offered.
 */
#include "rules/defaults/unit_default_freshness.h"

#include <QCryptographicHash>

namespace kestrine {

namespace {

// Saved entry ids may be paths joined by "::", and only the last part is compared with offered
// ids. Empty parts are dropped, so "a::b::" gives "b", and both "" and "::" give an empty string.
QString lastSegment(const QString &path)
{
    const QStringList segments = path.split(QStringLiteral("::"), Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.last();
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Accepts an optional leading minus followed by one or more ASCII digits: "-12" passes, while "-",
// "+3", "1.0" and " 7" fail. The digit scan rejects forms that toLongLong alone might accept, and
// the toLongLong call then rejects values too large for a qint64.
bool isDecimalInteger(const QString &text)
{
    if (text.isEmpty())
        return false;
    const qsizetype start = text.front() == u'-' ? 1 : 0;
    if (start == text.size())
        return false;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

// Writes the option text of an entry's children.
class OptionWriter
{
public:
    // Only references to the resolver and the shared groups are kept, so both must outlive the
    // writer; optionsOf keeps them alive for its whole call.
    OptionWriter(const UnitDefaultFreshness::ResolveEntry &resolve, const SharedList<SelectionEntryGroup> &groups)
        : _resolve(resolve)
        , _groups(groups)
    {
    }

    // Writes entries, then groups, then links, each in list order, so reordering children changes
    // the fingerprint. A null list writes nothing.
    void children(const SharedList<SelectionEntry> *entries, const SharedList<SelectionEntryGroup> *groups,
                  const SharedList<EntryLink> *links)
    {
        if (entries) {
            for (const auto &each : *entries)
                entry(*each);
        }
        if (groups) {
            for (const auto &each : *groups)
                group(*each);
        }
        if (links) {
            for (const auto &each : *links)
                link(*each);
        }
    }

    // The hex digest is 40 lower-case characters. An entry with no children hashes the empty text,
    // so all such entries get the same fingerprint.
    UnitOptions finish() const
    {
        const QByteArray digest = QCryptographicHash::hash(_text.toUtf8(), QCryptographicHash::Sha1);
        return UnitOptions{QString::fromLatin1(digest.toHex()), _offered};
    }

private:
    template <typename T> static const SharedList<T> *listOf(const OptionalList<T> &list)
    {
        return list ? &*list : nullptr;
    }

    // Each constraint becomes "c:type,field,scope,value,childId;" inside its owner's parentheses,
    // so a change to any of these five fields changes the fingerprint.
    void constraints(const SharedList<Constraint> *list)
    {
        if (!list)
            return;
        for (const auto &c : *list) {
            _text += QStringLiteral("c:") + c->type + u',' + c->field + u',' + c->scope + u','
                + QString::number(c->value) + u',' + c->childId + u';';
        }
    }

    // The parentheses around constraints and children put nesting into the text, so moving a child
    // under another parent changes the hash even when the ids are unchanged.
    void entry(const SelectionEntry &e)
    {
        _offered.insert(e.id);
        _text += QStringLiteral("e:") + e.id + u',' + e.name + u',' + e.type + u',' + flag(e.hidden) + u'(';
        constraints(listOf(e.constraints));
        children(listOf(e.selectionEntries), listOf(e.selectionEntryGroups), listOf(e.entryLinks));
        _text += u')';
    }

    // A group's text also carries its default pick, so changing defaultSelectionEntryId changes
    // the fingerprint.
    void group(const SelectionEntryGroup &g)
    {
        _offered.insert(g.id);
        _text += QStringLiteral("g:") + g.id + u',' + g.name + u',' + flag(g.hidden) + u','
            + g.defaultSelectionEntryId + u'(';
        constraints(listOf(g.constraints));
        children(&g.selectionEntries, listOf(g.selectionEntryGroups), listOf(g.entryLinks));
        _text += u')';
    }

    // Both the link's own id and its target id go into the offered set, so a saved pick may name
    // either of them.
    void link(const EntryLink &l)
    {
        _offered.insert(l.id);
        _offered.insert(l.targetId);
        _text += QStringLiteral("l:") + l.id + u',' + l.name + u',' + l.type + u',' + l.targetId + u','
            + flag(l.hidden) + u'(';
        constraints(&l.constraints);
        children(&l.selectionEntries, &l.selectionEntryGroups, &l.entryLinks);
        // Each target is expanded only once per writer: the first link to it writes the target's
        // text inside that link's parentheses, and later links write only their own fields. The
        // target is marked before it is written, which also stops the recursion when a target
        // links back to itself.
        if (!_expanded.contains(l.targetId)) {
            _expanded.insert(l.targetId);
            // Group targets are searched by id in the shared groups, and the first match wins. Any
            // other link type goes through the resolver. With no resolver or no match, only the
            // link's own text is written, and the target still counts as expanded.
            if (l.type == QStringLiteral("selectionEntryGroup")) {
                for (const auto &shared : _groups) {
                    if (shared->id == l.targetId) {
                        group(*shared);
                        break;
                    }
                }
            } else if (const auto target = _resolve ? _resolve(l.targetId) : nullptr) {
                entry(*target);
            }
        }
        _text += u')';
    }

    const UnitDefaultFreshness::ResolveEntry &_resolve;
    const SharedList<SelectionEntryGroup> &_groups;
    QString _text;
    QSet<QString> _offered;
    QSet<QString> _expanded;
};

} // namespace

// Any value outside the four enumerators gives an empty string.
QString toString(UnitDefaultVerdict verdict)
{
    switch (verdict) {
    case UnitDefaultVerdict::current:
        return QStringLiteral("UnitDefaultVerdict.current");
    case UnitDefaultVerdict::unstamped:
        return QStringLiteral("UnitDefaultVerdict.unstamped");
    case UnitDefaultVerdict::stale:
        return QStringLiteral("UnitDefaultVerdict.stale");
    case UnitDefaultVerdict::dataBehind:
        return QStringLiteral("UnitDefaultVerdict.dataBehind");
    }
    return {};
}

// Null catalogues and revisions such as "12a" or "" are skipped. A skipped catalogue is then
// missing from the map, so _isOlder never treats it as older.
DataRevisions UnitDefaultFreshness::revisionsOf(const SharedList<Catalogue> &catalogues)
{
    DataRevisions revisions;
    for (const auto &catalogue : catalogues) {
        if (catalogue && isDecimalInteger(catalogue->revision))
            revisions.insert(catalogue->id, catalogue->revision.toLongLong());
    }
    return revisions;
}

UnitOptions UnitDefaultFreshness::optionsOf(const SelectionEntry &entry, const ResolveEntry &resolve,
                                            const SharedList<SelectionEntryGroup> &sharedGroups)
{
    OptionWriter writer(resolve, sharedGroups);
    writer.children(entry.selectionEntries ? &*entry.selectionEntries : nullptr,
                    entry.selectionEntryGroups ? &*entry.selectionEntryGroups : nullptr,
                    entry.entryLinks ? &*entry.entryLinks : nullptr);
    return writer.finish();
}

// True when a catalogue in the saved map is loaded at a lower revision than the one saved. With
// loaded {A:3}, a saved {"A":5} gives true, while {"A":2} or {"B":9} gives false. A saved value
// that is not an object, and revisions that are not integers, count as not older.
bool UnitDefaultFreshness::_isOlder(const DataRevisions &loaded, const Json &saved)
{
    if (!saved.is_object())
        return false;
    for (const auto &[catalogueId, revision] : saved.items()) {
        if (!revision.is_number_integer())
            continue;
        const QString id = QString::fromStdString(catalogueId);
        if (loaded.contains(id) && loaded.value(id) < jsonToInt64(revision))
            return true;
    }
    return false;
}

// Walks the saved picks depth-first. A value that is not an array counts as offered. An element
// that is not an object, or that lacks a non-empty string entryId, is skipped together with its
// children. For example, "gs::cat::x" passes only if "x" is offered.
bool UnitDefaultFreshness::_picksOffered(const Json &saved, const QSet<QString> &offeredIds)
{
    if (!saved.is_array())
        return true;
    for (const Json &element : saved) {
        if (!element.is_object())
            continue;
        const auto entryId = element.find("entryId");
        if (entryId == element.end() || !entryId->is_string() || entryId->get<std::string>().empty())
            continue;
        if (!offeredIds.contains(lastSegment(QString::fromStdString(entryId->get<std::string>()))))
            return false;
        const auto children = element.find("childSelections");
        if (children != element.end() && !_picksOffered(*children, offeredIds))
            return false;
    }
    return true;
}

// A record stamped with a non-empty string fingerprint is current when that fingerprint matches.
// Otherwise it is dataBehind when its saved revisions show the loaded data older, and stale when
// they do not.
UnitDefaultVerdict UnitDefaultFreshness::check(const Json &record, const UnitOptions &options,
                                               const DataRevisions &loadedRevisions)
{
    const auto fingerprint = record.is_object() ? record.find("dataFingerprint") : record.end();
    if (record.is_object() && fingerprint != record.end() && fingerprint->is_string()
        && !fingerprint->get<std::string>().empty()) {
        if (QString::fromStdString(fingerprint->get<std::string>()) == options.dataFingerprint)
            return UnitDefaultVerdict::current;
        const auto revisions = record.find("dataRevisions");
        if (revisions != record.end() && _isOlder(loadedRevisions, *revisions))
            return UnitDefaultVerdict::dataBehind;
        return UnitDefaultVerdict::stale;
    }
    // A record with no usable stamp is unstamped unless one of its picks names an id the entry no
    // longer offers, which makes it stale. A record that is not an object, or that has no
    // childSelections, is always unstamped.
    if (!record.is_object())
        return UnitDefaultVerdict::unstamped;
    const auto children = record.find("childSelections");
    if (children == record.end() || _picksOffered(*children, options.offeredIds))
        return UnitDefaultVerdict::unstamped;
    return UnitDefaultVerdict::stale;
}

} // namespace kestrine
