/*
 * Turns the tournament list text of the New Recruit tool into an ImportRecipe, one trimmed line at
 * a time. NrTextParser::parse feeds every line to an NrParse. NrParse sorts each line into a
 * header field, unit line, model bullet, gear line or attachment link. It appends units to the
 * recipe as it goes and keeps the current unit's index, so later lines attach to that unit. The
 * warlord, enhancement targets and attachment partners may name units listed later, so they are
 * only collected while reading and are resolved in finish; finish must run after the last line and
 * throws when the text lacks a faction keyword or any unit.
 */
#include "text_import/nr_text_parser.h"

#include "foundation/errors.h"
#include "foundation/pattern.h"
#include "text_import/list_text_support.h"

#include <QHash>
#include <QRegularExpression>

namespace kestrine {

namespace {

using detail::listPattern;
using detail::quotedText;
using detail::readListInteger;
using detail::trimmedGroup;

// Line splitting is left to detail::splitTextLines. Every line is then trimmed so the patterns
// below can anchor with ^ and $ without allowing for leading or trailing blanks.
QStringList trimmedLines(const QString &text)
{
    QStringList lines = detail::splitTextLines(text);
    for (QString &line : lines)
        line = trimWhiteSpace(line);
    return lines;
}

// A leader link read under a unit, kept until finish because the partner may be listed later. unit
// is the index of the unit the line was under and kind is the lowercased keyword. index picks the
// n-th unit with the partner's name, and is 1 when the text gives no "[n]".
struct AttachLink
{
    size_t unit;
    QString kind;
    QString partner;
    qint64 index;
};

// Holds the state of one parse and writes straight into the caller's recipe.
class NrParse final
{
public:
    explicit NrParse(ImportRecipe &recipe)
        : _recipe(recipe)
    {}

    // Tests run in a fixed order and the first match wins. Under a unit, a line is tried as an
    // attachment link, an "Enhancement:" line and a "<n> with" line before the bullet and
    // unit-line patterns. For example "Char1: 1x Captain (80 pts): Warlord, Bolt pistol" matches
    // unitLine with reference Char and 1, count 1, name Captain, points 80 and the gear text after
    // the last colon.
    void readLine(const QString &line)
    {
        static const QRegularExpression rule = listPattern(u"^\\++$");
        static const QRegularExpression pageCount = listPattern(u"^\\d+ of \\d+$");
        static const QRegularExpression attachedUnit =
            listPattern(u"^Attached Unit\\s+(\\d+)$", true);
        static const QRegularExpression attachLink =
            listPattern(u"^(Leading|Supporting|Attached to)\\s+(.+?)(?:\\[(\\d+)\\])?$", true);
        static const QRegularExpression bodyEnhancement =
            listPattern(u"^Enhancement:\\s*(.+?)(?:\\s*\\(\\+?\\d[\\d,]*\\s*pts\\))?$", true);
        static const QRegularExpression unitLine = listPattern(
            u"^(?:([A-Za-z]+?)(\\d+):\\s*)?(\\d+)x\\s+(.+?)\\s*\\(?(\\d[\\d,]*)\\s*pts\\)?\\s*"
            u"(?::\\s*(.*))?$",
            true);

        // Separator lines made only of '+' and the tool's signature line carry no data.
        if (line.isEmpty() || rule.match(line).hasMatch() ||
            line.startsWith(QStringLiteral("Created with newrecruit")))
            return;
        // Over-long lines are reported as unrecognized without running any of the patterns on
        // them.
        if (line.size() > detail::kMaxMatchedLineLength) {
            unrecognized(line);
            return;
        }
        // Page footers such as "2 of 3" are dropped.
        if (pageCount.match(line).hasMatch())
            return;
        if (line.startsWith(u'+')) {
            const QString rest = trimWhiteSpace(QStringView(line).mid(1));
            // A colon at position 0 means an empty key, so such a line is dropped without a
            // warning. Keys are uppercased so "+ Detachment:" and "+ DETACHMENT:" reach the same
            // field.
            const qsizetype colon = rest.indexOf(u':');
            if (colon > 0)
                headerField(trimWhiteSpace(QStringView(rest).left(colon)).toUpper(),
                            trimWhiteSpace(QStringView(rest).mid(colon + 1)));
            return;
        }
        // A line starting with '&' is read as the value of an ENHANCEMENT header.
        if (line.startsWith(u'&')) {
            headerField(QStringLiteral("ENHANCEMENT"), trimWhiteSpace(QStringView(line).mid(1)));
            return;
        }
        // Sets the block number that the following unit lines take as attachGroup, until
        // readUnitLine closes the block at the first unreferenced unit.
        if (const QRegularExpressionMatch m = attachedUnit.match(line); m.hasMatch()) {
            _attachedUnitNumber = readListInteger(m.capturedView(1));
            return;
        }
        // These three forms only mean something once a unit has been read; before the first unit
        // they fall through and end up as warnings.
        if (_currentUnit) {
            if (const QRegularExpressionMatch m = attachLink.match(line); m.hasMatch()) {
                // kind is lowercased so resolveAttachLinks can compare it with fixed lowercase
                // strings.
                _attachLinks.push_back({*_currentUnit, m.captured(1).toLower(), trimmedGroup(m, 2),
                                        m.hasCaptured(3) ? readListInteger(m.capturedView(3)) : 1});
                return;
            }
            if (const QRegularExpressionMatch m = bodyEnhancement.match(line); m.hasMatch()) {
                // A later Enhancement line for the same unit replaces the earlier value, and
                // finish will not override it with a header target.
                unit().enhancement = trimmedGroup(m, 1);
                return;
            }
            if (const QRegularExpressionMatch m = withRe().match(line); m.hasMatch()) {
                const qint64 n = readListInteger(m.capturedView(1));
                // The group records n as its model count, and each gear token defaults to n.
                unit().itemGroups.emplace_back(std::vector<ItemRecipe>{}, n);
                addGearTokens(unit().itemGroups.back(), m.captured(2), n);
                return;
            }
        }
        if (line.startsWith(u'•')) {
            readBullet(line);
            return;
        }
        if (const QRegularExpressionMatch m = unitLine.match(line); m.hasMatch()) {
            readUnitLine(m);
            return;
        }
        unrecognized(line);
    }

    // Must be called once, after every line has been read.
    void finish()
    {
        if (!_sawFactionKeyword)
            throw FormatError(QStringLiteral("Not a New Recruit tournament header"));
        if (_recipe.units.empty())
            throw FormatError(QStringLiteral("No units found in input"));
        // An empty WARLORD value is ignored; a target that matches no unit only adds a warning.
        if (_warlordRef && !_warlordRef->isEmpty()) {
            if (const std::optional<size_t> u = byRef(*_warlordRef))
                _recipe.units[*u].warlord = true;
            else
                detail::addParseWarning(_recipe, QStringLiteral("Warlord ") +
                                                     quotedText(*_warlordRef) +
                                                     QStringLiteral(" not found among units"));
        }
        // Header targets fill only units that have no enhancement yet, so an "Enhancement:" line
        // under the unit wins. When two header entries name the same unit, the first one stays.
        for (const auto &[name, reference] : _enhancementTargets) {
            if (const std::optional<size_t> u = byRef(reference)) {
                if (!_recipe.units[*u].enhancement)
                    _recipe.units[*u].enhancement = name;
            } else {
                detail::addParseWarning(_recipe, QStringLiteral("Enhancement target ") +
                                                     quotedText(reference) +
                                                     QStringLiteral(" not found among units"));
            }
        }
        resolveAttachLinks();
        // The battle size is derived only from the TOTAL ARMY POINTS header; without that header
        // battleSize stays unset.
        if (_recipe.points)
            _recipe.battleSize = detail::battleSizeForPoints(*_recipe.points);
    }

private:
    // Shared with addGear, which matches the gear text of unit lines and bullets against the same
    // form.
    static const QRegularExpression &withRe()
    {
        static const QRegularExpression re = listPattern(u"^(\\d+)\\s+with\\s+(.+)$");
        return re;
    }

    // Only valid while _currentUnit holds a value.
    UnitRecipe &unit() { return _recipe.units[*_currentUnit]; }

    void unrecognized(const QString &line)
    {
        detail::addParseWarning(_recipe, QStringLiteral("Unrecognized line: ") + quotedText(line));
    }

    // Keys not listed here are ignored without a warning.
    void headerField(const QString &key, const QString &value)
    {
        static const QRegularExpression trailingNote = listPattern(u"\\s*\\([^)]*\\)\\s*$");
        static const QRegularExpression number = listPattern(u"(\\d[\\d,]*)");
        static const QRegularExpression target = listPattern(u"^(.*?)\\s*\\(on\\s+(.*?)\\)\\s*$");
        if (key == u"FACTION KEYWORD") {
            // "A - B" yields the pieces A and B. They are appended, so several FACTION KEYWORD
            // lines accumulate. Seeing this key is what finish requires.
            _recipe.factions.append(detail::trimmedPieces(value.split(QStringLiteral(" - "))));
            _sawFactionKeyword = true;
        } else if (key == u"DETACHMENT") {
            // Each comma piece loses a trailing parenthesised note, so "X (note), Y" becomes "X,
            // Y".
            QStringList names = value.split(u',');
            for (QString &name : names)
                name.remove(trailingNote);
            _recipe.detachment = detail::trimmedPieces(names).join(QStringLiteral(", "));
        } else if (key == u"FORCE DISPOSITION") {
            _recipe.disposition = value;
        } else if (key == u"TOTAL ARMY POINTS") {
            // Captures the first run of digits and commas, such as "2,000" in "2,000 pts".
            if (const QRegularExpressionMatch m = number.match(value); m.hasMatch())
                _recipe.points = detail::readCommaNumber(m.capturedView(1));
        } else if (key == u"WARLORD") {
            _warlordRef = trimWhiteSpace(value);
        } else if (key == u"ENHANCEMENT") {
            // Each comma piece must read "<name> (on <target>)", and pieces without a target are
            // skipped. For example "Armour (on Captain)" gives the pair (Armour, Captain).
            for (const QString &piece : value.split(u',')) {
                const QRegularExpressionMatch m = target.match(trimWhiteSpace(piece));
                if (m.hasMatch())
                    _enhancementTargets.emplace_back(trimmedGroup(m, 1), trimmedGroup(m, 2));
            }
        }
    }

    void readBullet(const QString &line)
    {
        static const QRegularExpression modelBullet =
            listPattern(u"^(\\d+)x\\s+(.+?)(?::\\s*(.*))?$");
        // A bullet with no unit to hold it is reported and dropped.
        if (!_currentUnit) {
            detail::addParseWarning(_recipe,
                                    QStringLiteral("Bullet before any unit: ") + quotedText(line));
            return;
        }
        // The first bullet of a unit removes the placeholder group that readUnitLine built from
        // the unit count, since bullets list the models themselves. Gear groups added after the
        // placeholder keep their order.
        if (_pendingCountGroup) {
            unit().itemGroups.erase(unit().itemGroups.begin() + qsizetype(*_pendingCountGroup));
            _pendingCountGroup.reset();
        }
        const QString content = trimWhiteSpace(QStringView(line).mid(1));
        const QRegularExpressionMatch m = modelBullet.match(content);
        if (!m.hasMatch()) {
            detail::addParseWarning(_recipe,
                                    QStringLiteral("Unrecognized bullet: ") + quotedText(content),
                                    unit().name);
            return;
        }
        const qint64 models = readListInteger(m.capturedView(1));
        // Each bullet becomes its own group holding the model item. Its gear goes into a further
        // group, with the bullet's model count as the default multiplier.
        unit().itemGroups.emplace_back(
            std::vector<ItemRecipe>{ItemRecipe(trimmedGroup(m, 2), models)});
        const QString gear = m.captured(3);
        if (!gear.isEmpty())
            addGear(gear, models);
        _pendingCountGroup.reset();
    }

    // A new group with gear text, read as "<n> with <gear>" or with the given multiplier.
    void addGear(const QString &gear, qint64 multiplier)
    {
        // Always a fresh group, so gear never merges into the model group before it.
        ItemGroupRecipe &group = unit().itemGroups.emplace_back();
        const QRegularExpressionMatch with = withRe().match(trimWhiteSpace(gear));
        if (with.hasMatch()) {
            // "<n> with <gear>" overrides the multiplier and sets the group's model count. For
            // example "2 with Plasma gun" gives a group with models 2 and Plasma gun ×2.
            group.models = readListInteger(with.capturedView(1));
            addGearTokens(group, with.captured(2), *group.models);
        } else {
            addGearTokens(group, gear, multiplier);
        }
    }

    // Capture groups 1 and 2 are the optional reference letters and digits, 3 the count, 4 the
    // name, 5 the points and 6 the gear text.
    void readUnitLine(const QRegularExpressionMatch &m)
    {
        UnitRecipe &created = _recipe.units.emplace_back(
            trimmedGroup(m, 4), detail::readCommaNumber(m.capturedView(5)));
        // Inside an "Attached Unit" block the unit joins that block's group.
        if (_attachedUnitNumber >= 1)
            created.attachGroup = _attachedUnitNumber;
        _currentUnit = _recipe.units.size() - 1;
        const bool hasRef = m.hasCaptured(1) && m.hasCaptured(2);
        // The key is the lowercased letters plus the digits, so "Char1" and "CHAR1" both become
        // "char1". A repeated reference points to the later unit.
        if (hasRef)
            _unitsByRef[m.captured(1).toLower() + m.captured(2)] = *_currentUnit;
        // Within a block, referenced units are leaders. The first unreferenced unit is the
        // bodyguard and closes the block.
        if (_attachedUnitNumber >= 1) {
            if (hasRef) {
                created.role = AttachRole::leader;
            } else {
                created.role = AttachRole::bodyguard;
                _attachedUnitNumber = 0;
            }
        }
        const qint64 count = readListInteger(m.capturedView(3));
        _pendingCountGroup.reset();
        // Multi-model units get a placeholder group "<name> × count" that the first bullet
        // replaces; single-model units get none.
        if (count >= 2) {
            created.itemGroups.emplace_back(
                std::vector<ItemRecipe>{ItemRecipe(created.name, count)});
            _pendingCountGroup = created.itemGroups.size() - 1;
        }
        const QString gear = m.captured(6);
        // Gear on the unit line counts once per token for any count of 1 or more, not once per
        // model; a count of 0 gives 0.
        if (!gear.isEmpty())
            addGear(gear, count <= 1 ? count : 1);
    }

    // Splits on commas. "Nx name" sets the count and other tokens use the multiplier; repeated
    // names in the same group are summed. A bare "Warlord" token marks the current unit instead of
    // becoming an item. With multiplier 1, "2x Bolt pistol, Chainsword, Bolt pistol" gives Bolt
    // pistol 3 and Chainsword 1.
    void addGearTokens(ItemGroupRecipe &group, const QString &text, qint64 multiplier)
    {
        static const QRegularExpression tokenCount = listPattern(u"^(\\d+)x\\s+(.+)$");
        for (const QString &raw : text.split(u',')) {
            const QString piece = trimWhiteSpace(raw);
            if (piece.isEmpty())
                continue;
            if (piece == u"Warlord") {
                unit().warlord = true;
                continue;
            }
            qint64 count = multiplier;
            QString name = piece;
            if (const QRegularExpressionMatch m = tokenCount.match(piece); m.hasMatch()) {
                count = readListInteger(m.capturedView(1));
                name = trimmedGroup(m, 2);
            }
            auto same = std::find_if(group.items.begin(), group.items.end(),
                                     [&](const ItemRecipe &item) { return item.name == name; });
            if (same != group.items.end())
                same->count += count;
            else
                group.items.emplace_back(name, count);
        }
    }

    // Tries "Char1: Captain - extra" first by its reference key. When that key is unknown, it
    // falls back to the text after the prefix and cuts everything from the first " - ". It then
    // returns the first unit with that name, ignoring case, or nullopt when none matches.
    std::optional<size_t> byRef(QString reference) const
    {
        static const QRegularExpression refPrefix = listPattern(u"^([A-Za-z]+?)(\\d+):\\s*(.*)$");
        if (const QRegularExpressionMatch m = refPrefix.match(reference); m.hasMatch()) {
            const auto it = _unitsByRef.constFind(m.captured(1).toLower() + m.captured(2));
            if (it != _unitsByRef.constEnd())
                return *it;
            reference = trimmedGroup(m, 3);
        }
        const qsizetype dash = reference.indexOf(QStringLiteral(" - "));
        if (dash > 0)
            reference = reference.left(dash);
        const QString lower = reference.toLower();
        for (size_t i = 0; i < _recipe.units.size(); ++i)
            if (_recipe.units[i].name.toLower() == lower)
                return i;
        return std::nullopt;
    }

    // Skips any pair where either unit already belongs to a numbered "Attached Unit" block, whose
    // groups are positive. Otherwise the pair reuses a synthetic group that one of them already
    // has, checking the bodyguard first. If neither has one, it takes the next of -1, -2 and so
    // on, which cannot clash with block numbers.
    void resolveAttachLinks()
    {
        for (const AttachLink &link : _attachLinks) {
            std::vector<size_t> candidates;
            const QString partner = link.partner.toLower();
            // Candidates keep list order, so "[2]" picks the second unit of that name. An index of
            // 0 or past the end only adds a warning.
            for (size_t i = 0; i < _recipe.units.size(); ++i)
                if (_recipe.units[i].name.toLower() == partner)
                    candidates.push_back(i);
            if (link.index < 1 || link.index > qint64(candidates.size())) {
                detail::addParseWarning(_recipe,
                                        QStringLiteral("Attachment partner ") +
                                            quotedText(link.partner) +
                                            QStringLiteral(" not found among units"),
                                        _recipe.units[link.unit].name);
                continue;
            }
            const size_t other = candidates[size_t(link.index - 1)];
            // "attached to" makes the link's own unit the bodyguard; "leading" and "supporting"
            // make it the leader.
            const bool attachedTo = link.kind == u"attached to";
            UnitRecipe &bodyguard = _recipe.units[attachedTo ? link.unit : other];
            UnitRecipe &leader = _recipe.units[attachedTo ? other : link.unit];
            if ((bodyguard.attachGroup && *bodyguard.attachGroup >= 1) ||
                (leader.attachGroup && *leader.attachGroup >= 1))
                continue;
            qint64 group = 0;
            if (bodyguard.attachGroup)
                group = *bodyguard.attachGroup;
            else if (leader.attachGroup)
                group = *leader.attachGroup;
            else
                group = _nextSyntheticGroup--;
            bodyguard.attachGroup = group;
            bodyguard.role = AttachRole::bodyguard;
            if (!leader.attachGroup)
                leader.attachGroup = group;
            // "supporting" always sets support and "leading" always sets leader. "attached to"
            // sets leader only when the partner has no role yet.
            if (link.kind == u"supporting")
                leader.role = AttachRole::support;
            else if (link.kind == u"leading" || !leader.role)
                leader.role = AttachRole::leader;
        }
    }

    ImportRecipe &_recipe;
    std::optional<size_t> _currentUnit;
    // Index, within the current unit's itemGroups, of the count placeholder; it is set only until
    // the unit's first bullet arrives.
    std::optional<size_t> _pendingCountGroup;
    // 0 means the parser is outside an "Attached Unit" block.
    qint64 _attachedUnitNumber = 0;
    std::optional<QString> _warlordRef;
    std::vector<std::pair<QString, QString>> _enhancementTargets;
    QHash<QString, size_t> _unitsByRef;
    bool _sawFactionKeyword = false;
    std::vector<AttachLink> _attachLinks;
    // Synthetic attach groups count down from -1.
    qint64 _nextSyntheticGroup = -1;
};

} // namespace

// Both header lines must appear, in any order and anywhere in the text. Lines are trimmed first,
// so indentation does not matter.
bool NrTextParser::sniff(const QString &text)
{
    bool faction = false;
    bool detachment = false;
    for (const QString &line : trimmedLines(text)) {
        faction = faction || line.startsWith(QStringLiteral("+ FACTION KEYWORD:"));
        detachment = detachment || line.startsWith(QStringLiteral("+ DETACHMENT:"));
    }
    return faction && detachment;
}

ImportRecipe NrTextParser::parse(const QString &text)
{
    ImportRecipe recipe;
    NrParse parse(recipe);
    // Every U+FEFF character is removed before the text is split, not only a leading byte order
    // mark. If finish throws FormatError, no recipe is returned.
    for (const QString &line : trimmedLines(QString(text).remove(QChar(0xFEFF))))
        parse.readLine(line);
    parse.finish();
    return recipe;
}

} // namespace kestrine
