/*
 * Parses exported list text into an ImportRecipe. parse harvests the "+" header fields, prepares
 * lines with splitLines and reads the first non-empty line as the list name, together with points
 * or a faction when present. It then feeds each later line to a Gw11eWalk and calls finish. The
 * walk starts in a header state where lines set detachment, points, factions, disposition and
 * battle size. A section or attached-unit header leaves it through leaveHeader, which fills gaps
 * from the harvested fields and requires a detachment, while a name-with-points line met once
 * detachment, battle size and points are known ends it directly. After that, name-with-points
 * lines create units, bullets and "Nx" lines add item groups, and "Attached Unit N" and "Attached
 * to" lines give units shared attach-group numbers.
 */
#include "text_import/gw11e_text_parser.h"

#include "foundation/errors.h"
#include "foundation/pattern.h"
#include "text_import/import_name_matcher.h"
#include "text_import/list_text_support.h"

#include <QRegularExpression>
#include <QSet>

namespace kestrine {

namespace {

using detail::listPattern;
using detail::matchLine;
using detail::quotedText;
using detail::trimmedGroup;

// Group 1 is the name and group 2 the number, with an optional "/M" after the number, e.g.
// "Gladius (0/2 Detachment Points)" gives "Gladius" and "0".
const QRegularExpression &detachmentLine()
{
    static const QRegularExpression re = listPattern(
        u"^(.+?)\\s*\\((\\d[\\d.,\u00a0\u202f ]*)(?:/\\d+\\s*)?\\s*(?:Detache?ment Points?|"
        u"Kontingentspunkte?|Points? de D[ée]tachements?|Puntos de Destacamento)\\s*\\)$",
        true);
    return re;
}

// Anything after the parenthesis must start with a dash, bracket or parenthesis, so "Captain (80
// points) [Warlord]" still gives "Captain" and 80.
const QRegularExpression &pointsLine()
{
    static const QRegularExpression re = listPattern(
        u"^(.+?)\\s*\\((\\d[\\d.,\u00a0\u202f ]*)\\s*(?:points?|pts|punkte|puntos)\\s*\\)"
        u"(?:\\s*[-\u2013\u2014\\[(].*)?$",
        true);
    return re;
}

// Covers a number written straight after the name, as in "Captain 80 pts"; the lazy name group
// leaves trailing space for trimmedGroup to remove.
const QRegularExpression &fusedPointsLine()
{
    static const QRegularExpression re =
        listPattern(u"^(.+?)(\\d[\\d.,\u00a0\u202f ]*)\\s*(?:points?|pts|punkte|puntos)$", true);
    return re;
}

// A count followed by "x" and whitespace, such as "3x Bolt rifle" or "3 x Bolt rifle".
const QRegularExpression &itemLine()
{
    static const QRegularExpression re = listPattern(u"^(\\d+)\\s*x\\s+(.+)$");
    return re;
}

// A bare count, a space and text, such as "5 Intercessors".
const QRegularExpression &countedName()
{
    static const QRegularExpression re = listPattern(u"^(\\d+)\\s+(\\S.*)$");
    return re;
}

// Includes the French word order "Unité II Attachée"; numbers may be arabic or roman.
const QRegularExpression &attachedUnitHeader()
{
    static const QRegularExpression re = listPattern(
        u"^(?:(?:Attached Unit|Angeschlossene Einheit|Unité Attachée|Unidad adjunta)\\s+"
        u"(?:\\d+|[IVXLCDM]+)|Unité\\s+(?:\\d+|[IVXLCDM]+)\\s+Attachée)$",
        true);
    return re;
}

// Compared against the trimmed, lower-cased line, so these headers count in any case, unlike the
// capitals-only pattern.
const QStringList &sectionNames()
{
    static const QStringList names{QStringLiteral("characters"),
                                   QStringLiteral("epic heroes"),
                                   QStringLiteral("battleline"),
                                   QStringLiteral("infantry"),
                                   QStringLiteral("mounted"),
                                   QStringLiteral("vehicle"),
                                   QStringLiteral("vehicles"),
                                   QStringLiteral("monsters"),
                                   QStringLiteral("beasts"),
                                   QStringLiteral("swarms"),
                                   QStringLiteral("dedicated transports"),
                                   QStringLiteral("fortifications"),
                                   QStringLiteral("allied units"),
                                   QStringLiteral("other datasheets"),
                                   QStringLiteral("attached units"),
                                   QStringLiteral("charaktermodelle"),
                                   QStringLiteral("weitere datenblätter"),
                                   QStringLiteral("angeschlossene einheiten"),
                                   QStringLiteral("personnages"),
                                   QStringLiteral("ligne"),
                                   QStringLiteral("autres fiches techniques"),
                                   QStringLiteral("unités attachées"),
                                   QStringLiteral("transports assignés"),
                                   QStringLiteral("transport assigné"),
                                   QStringLiteral("unités alliées"),
                                   QStringLiteral("personaje"),
                                   QStringLiteral("personajes"),
                                   QStringLiteral("línea de batalla"),
                                   QStringLiteral("transportes dedicados"),
                                   QStringLiteral("otras hojas de datos"),
                                   QStringLiteral("unidades adjuntas")};
    return names;
}

bool startsWithAny(const QString &text, std::initializer_list<QStringView> prefixes)
{
    for (const QStringView prefix : prefixes)
        if (text.startsWith(prefix))
            return true;
    return false;
}

bool isFooter(const QString &line)
{
    // Export credits in English, German, French and Spanish.
    return startsWithAny(line, {u"Exported with", u"Exported from", u"Exportiert mit",
                                u"Exporté avec", u"Exportada con", u"Exportado con"});
}

// The content after a bullet prefix, or nothing for a line without one.
std::optional<QString> bulletContent(const QString &line)
{
    // Prefixes are tried in order; "* " and "- " need their trailing space, so "-5" is not a
    // bullet.
    for (const QStringView prefix : {u"•", u"◦", u"·", u"* ", u"- "}) {
        if (line.startsWith(prefix))
            return trimWhiteSpace(QStringView(line).mid(prefix.size()));
    }
    return std::nullopt;
}

// The whole bullet must be the word, so a warlord word followed by other text does not mark the
// unit.
bool isWarlordWord(const QString &lower)
{
    return lower == u"warlord" || lower == u"kriegsherr" || lower == u"seigneur de guerre" ||
           lower == u"señor de la guerra";
}

// The parenthesised form is tried first; a failed match returns an empty match, so callers test
// hasMatch.
QRegularExpressionMatch matchNamePoints(const QString &line)
{
    QRegularExpressionMatch m = matchLine(pointsLine(), line);
    if (m.hasMatch())
        return m;
    m = matchLine(fusedPointsLine(), line);
    return m.hasMatch() ? m : QRegularExpressionMatch();
}

QStringList splitGear(const QString &text)
{
    // "Bolt pistol, Chainsword and Grenades" splits into three pieces.
    static const QRegularExpression separator = listPattern(u",\\s*|\\s+and\\s+");
    return detail::trimmedPieces(text.split(separator));
}

// Holds references to the recipe and the harvested fields, so both must outlive the walk; call
// readLine for each line in order, then finish once.
class Gw11eWalk final
{
public:
    Gw11eWalk(ImportRecipe &recipe, const ListHeaderFields &fields, QSet<QString> enhancementKeys)
        : _recipe(recipe)
        , _fields(fields)
        , _headerEnhancementKeys(std::move(enhancementKeys))
    {}

    // False when a footer ends the walk.
    bool readLine(const QString &line)
    {
        if (line.isEmpty())
            return true;
        // A footer ends the walk only after a unit exists; before that it is skipped.
        if (isFooter(line))
            return _recipe.units.empty();
        if (line.size() > detail::kMaxMatchedLineLength) {
            unrecognizedLine(line);
            return true;
        }
        // Inside an Attached Units section, units take the number of the latest "Attached Unit N"
        // header as their group.
        if (Gw11eTextParser::isAttachedUnitsSection(line)) {
            if (_inHeader)
                leaveHeader();
            resetBlock();
            _sectionName = QStringLiteral("Attached Units");
            _inAttachedSection = true;
            return true;
        }
        // Each such header takes the next value of a running counter, ignoring the written number;
        // outside an Attached Units section that number also becomes the loose group for the units
        // that follow.
        if (attachedUnitHeader().match(line).hasMatch()) {
            if (_inHeader) {
                leaveHeader();
                _looseBlockGroup.reset();
                _pendingGroup.reset();
                _sectionName = QString();
                _inAttachedSection = false;
            }
            _blockNumber = ++_blockCount;
            if (!_inAttachedSection)
                _looseBlockGroup = _blockNumber;
            _currentUnit.reset();
            _currentGroup.reset();
            return true;
        }
        // A section header closes any open block, so bullets before the next unit line are warned
        // about.
        if (line.size() <= 40 && Gw11eTextParser::isAllCapsSectionHeader(line)) {
            if (_inHeader)
                leaveHeader();
            resetBlock();
            _sectionName = line;
            _inAttachedSection = false;
            return true;
        }
        // Header lines are consumed here; only a line that ends the header falls through and is
        // read as a unit.
        if (_inHeader && !readHeaderLine(line))
            return true;
        static const QRegularExpression attachedTo = listPattern(u"^attached to:?$", true);
        // A lone "Attached to" line, with or without a colon, links the unit before it with the
        // next unit line.
        if (attachedTo.match(trimWhiteSpace(line)).hasMatch())
            readAttachedTo();
        else if (const std::optional<QString> content = bulletContent(line))
            readBullet(line, *content);
        else
            readPlainLine(line);
        return true;
    }

    void finish()
    {
        // Throws FormatError when no unit was read.
        if (_recipe.units.empty())
            throw FormatError(QStringLiteral("No units found in input"));
        const std::optional<QString> warlord = fieldExact(QStringLiteral("WARLORD"));
        const bool marked = std::any_of(_recipe.units.begin(), _recipe.units.end(),
                                        [](const UnitRecipe &u) { return u.warlord; });
        // A WARLORD header field is used only when no bullet already marked a warlord.
        if (!warlord || marked)
            return;
        // Pointers are taken only after parsing, when the units vector no longer grows.
        std::vector<UnitRecipe *> units;
        for (UnitRecipe &unit : _recipe.units)
            units.push_back(&unit);
        const auto outcome = ImportNameMatcher::bestMatch(
            *warlord, units, [](const UnitRecipe *u) { return u->name; });
        // No unit is marked when the matcher finds none or reports an ambiguous match.
        if (outcome && !outcome->ambiguous)
            outcome->item->warlord = true;
    }

private:
    // Exact key comparison, unlike the substring match of harvestedField.
    std::optional<QString> fieldExact(const QString &key) const
    {
        for (const auto &[k, v] : _fields)
            if (k == key)
                return v;
        return std::nullopt;
    }

    void resetBlock()
    {
        _looseBlockGroup.reset();
        _pendingGroup.reset();
        _blockNumber.reset();
        _currentUnit.reset();
        _currentGroup.reset();
    }

    // Fills gaps from the harvested fields first, so a detachment from either source is enough;
    // otherwise FormatError is thrown.
    void leaveHeader()
    {
        Gw11eTextParser::applyHarvestedDefaults(_recipe, _fields);
        if (!_recipe.detachment)
            throw FormatError(
                QStringLiteral("No detachment line found before the first section header"));
        _inHeader = false;
    }

    // True when the line left the header and is to be read as a unit line.
    bool readHeaderLine(const QString &line)
    {
        static const QRegularExpression detachmentPrefix =
            listPattern(u"^detache?ments?\\s*:\\s*", true);
        static const QRegularExpression battleSizeName = listPattern(
            u"^(?:combat patrol|incursi[oó]n|strike force|onslaught|einsatzverband|"
            u"kampfpatrouille|force de frappe|patrouille de combat|fuerza de (?:choque|ataque)|"
            u"patrulla de combate)",
            true);
        static const QRegularExpression toStrikeForce =
            listPattern(u"^(?:einsatzverband|force de frappe|fuerza de (?:choque|ataque))", true);
        static const QRegularExpression toCombatPatrol =
            listPattern(u"^(?:kampfpatrouille|patrouille de combat|patrulla de combate)", true);
        static const QRegularExpression toIncursion = listPattern(u"^incursión", true);

        // A leading "Detachment:" label is dropped, so "Detachment: Gladius (0 Detachment Points)"
        // stores "Gladius" and 0.
        const QRegularExpressionMatch detachment = detachmentLine().match(line);
        if (detachment.hasMatch()) {
            _recipe.detachment = trimmedGroup(detachment, 1).remove(detachmentPrefix);
            _recipe.detachmentPoints = Gw11eTextParser::parsePoints(detachment.captured(2));
            return false;
        }
        const QRegularExpressionMatch m = matchNamePoints(line);
        if (!m.hasMatch()) {
            // Lines without points count as factions before a detachment is known; the first one
            // after it becomes the disposition, and later ones are dropped.
            if (!_recipe.detachment)
                _recipe.factions.append(line);
            else if (!_recipe.disposition)
                _recipe.disposition = Gw11eTextParser::cleanDispositionLabel(line);
            return false;
        }
        const QString name = trimmedGroup(m, 1);
        // German, French and Spanish names at the start are mapped to English and the rest of the
        // name kept; the points of a battle-size line are not stored.
        if (battleSizeName.match(name).hasMatch()) {
            QString size = name;
            size.replace(toStrikeForce, QStringLiteral("Strike Force"));
            size.replace(toCombatPatrol, QStringLiteral("Combat Patrol"));
            size.replace(toIncursion, QStringLiteral("Incursion"));
            _recipe.battleSize = size;
            return false;
        }
        // The first other name-with-points line gives the total points and a faction name.
        if (!_recipe.points) {
            _recipe.points = Gw11eTextParser::parsePoints(m.captured(2));
            _recipe.factions.append(name);
            return false;
        }
        // Later name-with-points lines end the header only once detachment and battle size are
        // known; until then they are dropped.
        if (_recipe.detachment && _recipe.battleSize) {
            _inHeader = false;
            resetBlock();
            _sectionName = QString();
            _inAttachedSection = false;
            return true;
        }
        return false;
    }

    // The last unit keeps its own group if it has one, otherwise takes the loose block group,
    // otherwise a fresh negative number counting down from -1; block numbers count up from 1, so
    // the two never collide.
    void readAttachedTo()
    {
        if (_recipe.units.empty()) {
            detail::addParseWarning(_recipe, QStringLiteral("\"Attached to\" before any unit"));
            return;
        }
        UnitRecipe &leader = _recipe.units.back();
        qint64 group = 0;
        if (leader.attachGroup)
            group = *leader.attachGroup;
        else if (_looseBlockGroup)
            group = *_looseBlockGroup;
        else
            group = _nextSyntheticGroup--;
        leader.attachGroup = group;
        if (!leader.role)
            leader.role = AttachRole::leader;
        // The next unit line joins this group as bodyguard.
        _pendingGroup = group;
    }

    // Requires _currentUnit to be set; an index stays valid as the units vector grows, where a
    // reference might not.
    UnitRecipe &unit() { return _recipe.units[*_currentUnit]; }

    // Each call opens a new group and makes it current, so following plain "Nx" lines join it.
    void newGroup(std::vector<ItemRecipe> items)
    {
        unit().itemGroups.emplace_back(std::move(items));
        _currentGroup = unit().itemGroups.size() - 1;
    }

    void readBullet(const QString &line, const QString &content)
    {
        // Matched caselessly on the content itself, so that match positions stay those of the
        // written text even where lower-casing would change its length.
        static const QRegularExpression attachedAs = listPattern(
            u"^(?:attached as|angeschlossen als|attachée? en tant que|adjunta como)\\s*:\\s*",
            true);
        static const QRegularExpression enhancement = listPattern(
            u"^(?:enhancements?|verbesserungen?|optimisations?|améliorations?|mejoras?)\\s*:\\s*",
            true);
        static const QRegularExpression keywords = listPattern(u"Keywords:\\s*(.+)$");
        static const QRegularExpression modelWithGear =
            listPattern(u"^(\\d+)\\s+(\\S.*?)\\s+with\\s+(\\S.*)$");
        static const QRegularExpression andWord = listPattern(u"\\s+and\\s+");
        static const QRegularExpression gearPiece = listPattern(u"^(\\d+)x?\\s+(\\S.*)$");
        static const QRegularExpression pointsNote = listPattern(
            u"^(.+?)\\s*[\\[(]\\s*\\+?\\s*\\d[\\d.,]*\\s*(?:points?|pts|punkte|puntos)\\s*[\\])]$",
            true);
        static const QRegularExpression labelled = listPattern(u"^([^:]{3,40}):\\s*(\\S.{0,60})$");
        static const QRegularExpression closing = listPattern(u"[.:;!?]$");
        static const QRegularExpression asciiStart = listPattern(u"^[A-Za-z]");

        // Bullets under a section named "Errors", in any case, are ignored.
        if (_sectionName && _sectionName->toUpper() == u"ERRORS")
            return;
        if (!_currentUnit) {
            detail::addParseWarning(_recipe,
                                    QStringLiteral("Bullet before any unit: ") + quotedText(line));
            return;
        }
        const QString lower = content.toLower();
        if (const QRegularExpressionMatch m = attachedAs.match(content); m.hasMatch()) {
            const QString text = trimWhiteSpace(QStringView(content).mid(m.capturedEnd()));
            unit().role = Gw11eTextParser::parseAttachRole(text);
            // An unrecognized role text leaves the role empty and adds a warning.
            if (!unit().role)
                detail::addParseWarning(
                    _recipe, QStringLiteral("Unrecognized attach role: ") + quotedText(text),
                    unit().name);
            return;
        }
        if (isWarlordWord(lower)) {
            unit().warlord = true;
            return;
        }
        if (const QRegularExpressionMatch m = enhancement.match(content); m.hasMatch()) {
            unit().enhancement = trimWhiteSpace(QStringView(content).mid(m.capturedEnd()));
            return;
        }
        // The label may appear anywhere in the bullet; only the comma-separated text after it is
        // kept.
        if (const QRegularExpressionMatch m = keywords.match(content); m.hasMatch()) {
            unit().keywords.append(detail::trimmedPieces(m.captured(1).split(u',')));
            return;
        }
        if (const QRegularExpressionMatch m = itemLine().match(content); m.hasMatch()) {
            newGroup({ItemRecipe(trimmedGroup(m, 2), detail::readListInteger(m.capturedView(1)))});
            return;
        }
        // "5 Intercessors with Bolt rifle, Bolt pistol" gives one group with 5 Intercessors and a
        // second group with each gear piece counted 5.
        if (const QRegularExpressionMatch m = modelWithGear.match(content); m.hasMatch()) {
            const qint64 n = detail::readListInteger(m.capturedView(1));
            newGroup({ItemRecipe(trimmedGroup(m, 2), n)});
            std::vector<ItemRecipe> gear;
            for (const QString &piece : splitGear(m.captured(3)))
                gear.emplace_back(piece, n);
            newGroup(std::move(gear));
            return;
        }
        // A list becomes one group only with at least two pieces of 60 characters or fewer; a
        // piece with a leading count such as "2x Plasma" or "2 Plasma" takes it, others count 1.
        if (content.contains(QStringLiteral(", ")) || andWord.match(content).hasMatch()) {
            const QStringList pieces = splitGear(content);
            const bool shortPieces = std::all_of(pieces.begin(), pieces.end(),
                                                 [](const QString &p) { return p.size() <= 60; });
            if (pieces.size() >= 2 && shortPieces) {
                std::vector<ItemRecipe> items;
                for (const QString &piece : pieces) {
                    const QRegularExpressionMatch counted = gearPiece.match(piece);
                    if (counted.hasMatch())
                        items.emplace_back(trimmedGroup(counted, 2),
                                           detail::readListInteger(counted.capturedView(1)));
                    else
                        items.emplace_back(piece, 1);
                }
                newGroup(std::move(items));
                return;
            }
        }
        if (const QRegularExpressionMatch m = countedName().match(content); m.hasMatch()) {
            newGroup({ItemRecipe(trimmedGroup(m, 2), detail::readListInteger(m.capturedView(1)))});
            return;
        }
        // A name with a "(N points)" or "[+N pts]" note becomes the enhancement when the unit has
        // none and its normalized form is listed in the header's ENHANCEMENT field; otherwise it
        // is an item.
        if (const QRegularExpressionMatch m = pointsNote.match(content); m.hasMatch()) {
            const QString name = trimmedGroup(m, 1);
            if (!unit().enhancement &&
                _headerEnhancementKeys.contains(ImportNameMatcher::normalize(name)))
                unit().enhancement = name;
            else
                newGroup({ItemRecipe(name, 1)});
            return;
        }
        // A "Label: value" bullet keeps only the value as an item.
        if (const QRegularExpressionMatch m = labelled.match(content); m.hasMatch()) {
            newGroup({ItemRecipe(trimmedGroup(m, 2), 1)});
            return;
        }
        // Text over 60 characters, ending in punctuation, or not starting with an ASCII letter is
        // treated as prose and only warned about.
        if (content.size() > 60 || closing.match(content).hasMatch() ||
            !asciiStart.match(content).hasMatch()) {
            detail::addParseWarning(_recipe,
                                    QStringLiteral("Unrecognized bullet: ") + quotedText(content),
                                    unit().name);
            return;
        }
        newGroup({ItemRecipe(content, 1)});
    }

    void readPlainLine(const QString &line)
    {
        static const QRegularExpression total = listPattern(
            u"^Total[:\\s]+[\\d.,\u00a0\u202f ]+\\s*(?:points?|pts|punkte|puntos)\\s*$", true);
        // Without a current unit such a line falls through to the later checks.
        if (const QRegularExpressionMatch m = itemLine().match(line);
            m.hasMatch() && _currentUnit) {
            if (!_currentGroup)
                newGroup({});
            unit().itemGroups[*_currentGroup].items.emplace_back(
                trimmedGroup(m, 2), detail::readListInteger(m.capturedView(1)));
            return;
        }
        const QRegularExpressionMatch namePoints = matchNamePoints(line);
        // Bare "N name" lines count only while a group is open, and name-with-points lines are
        // excluded so "5 Intercessors (90 points)" still starts a unit.
        if (_currentUnit && _currentGroup && !namePoints.hasMatch()) {
            if (const QRegularExpressionMatch m = countedName().match(line); m.hasMatch()) {
                unit().itemGroups[*_currentGroup].items.emplace_back(
                    trimmedGroup(m, 2), detail::readListInteger(m.capturedView(1)));
                return;
            }
        }
        // Total lines carry nothing to store and are skipped without a warning.
        if (total.match(line).hasMatch())
            return;
        if (namePoints.hasMatch()) {
            readUnitLine(namePoints);
            return;
        }
        unrecognizedLine(line);
    }

    // For example, "Attached Unit 1", "Captain (80 points)", "Attached to", "Intercessors (90
    // points)" put both units in group 1 with roles leader and bodyguard, and a later unit before
    // another header gets no group.
    void readUnitLine(const QRegularExpressionMatch &m)
    {
        UnitRecipe &created = _recipe.units.emplace_back(
            trimmedGroup(m, 1), Gw11eTextParser::parsePoints(m.captured(2)));
        if (_inAttachedSection)
            created.attachGroup = _blockNumber;
        // A pending "Attached to" group wins over the block number and ends the loose block.
        if (_pendingGroup) {
            created.attachGroup = _pendingGroup;
            created.role = AttachRole::bodyguard;
            _looseBlockGroup.reset();
        } else if (!_inAttachedSection && _looseBlockGroup) {
            created.attachGroup = _looseBlockGroup;
        }
        // Without a numbered header inside the section, the unit's group stays unset.
        if (_inAttachedSection && !_blockNumber)
            detail::addParseWarning(
                _recipe,
                QStringLiteral("Unit inside Attached Units without an \"Attached Unit N\" header"),
                created.name);
        _pendingGroup.reset();
        // A new unit has no open group, so its first plain "Nx" line opens one.
        _currentGroup.reset();
        _currentUnit = _recipe.units.size() - 1;
    }

    void unrecognizedLine(const QString &line)
    {
        detail::addParseWarning(_recipe, QStringLiteral("Unrecognized line: ") + quotedText(line));
    }

    ImportRecipe &_recipe;
    const ListHeaderFields &_fields;
    const QSet<QString> _headerEnhancementKeys;
    bool _inHeader = true;
    std::optional<QString> _sectionName;
    bool _inAttachedSection = false;
    // Counts "Attached Unit" headers across the whole walk and never resets.
    qint64 _blockCount = 0;
    std::optional<qint64> _blockNumber;
    // Group for units outside an Attached Units section, kept until "Attached to" consumes it or
    // the block resets.
    std::optional<qint64> _looseBlockGroup;
    // Set by "Attached to" and cleared by the next unit line.
    std::optional<qint64> _pendingGroup;
    // Negative counter for groups invented when the leader has no block.
    qint64 _nextSyntheticGroup = -1;
    std::optional<size_t> _currentUnit;
    std::optional<size_t> _currentGroup; // index into the current unit's item groups
};

// Parenthesised notes become spaces before splitting on commas and "&", so "Artificer Armour (10
// pts), Mastercrafted" gives the normalized forms of both names; with no ENHANCEMENT field the set
// is empty.
QSet<QString> headerEnhancementKeys(const ListHeaderFields &fields)
{
    static const QRegularExpression parenthesised = listPattern(u"\\([^)]*\\)");
    static const QRegularExpression separator = listPattern(u"\\s*[,&]\\s*");
    QSet<QString> keys;
    const std::optional<QString> value =
        Gw11eTextParser::harvestedField(fields, QStringLiteral("ENHANCEMENT"));
    if (!value)
        return keys;
    for (const QString &piece :
         QString(*value).replace(parenthesised, QStringLiteral(" ")).split(separator)) {
        const QString key = ImportNameMatcher::normalize(piece);
        if (!key.isEmpty())
            keys.insert(key);
    }
    return keys;
}

} // namespace

bool Gw11eTextParser::isAllCapsSectionHeader(const QString &line)
{
    // Capitals and spaces only, starting with a letter, so digits or punctuation disqualify a line
    // unless it is a listed section name.
    static const QRegularExpression caps = listPattern(u"^[A-ZÄÖÜÉÈÀÇÁÍÓÚÑ][A-ZÄÖÜÉÈÀÇÁÍÓÚÑ ]*$");
    if (line.size() > 40)
        return false;
    return caps.match(line).hasMatch() || sectionNames().contains(trimWhiteSpace(line).toLower());
}

bool Gw11eTextParser::isAttachedUnitsSection(const QString &line)
{
    // Whole-line match after lower-casing, with no trimming; callers pass lines already trimmed by
    // splitLines.
    const QString lower = line.toLower();
    return lower == u"attached units" || lower == u"angeschlossene einheiten" ||
           lower == u"unités attachées" || lower == u"unidades adjuntas";
}

std::optional<AttachRole> Gw11eTextParser::parseAttachRole(const QString &text)
{
    // The first prefix in list order wins and the text only has to start with it, so "Leader
    // (Captain)" reads as leader.
    static const std::vector<std::pair<QString, AttachRole>> prefixes{
        {QStringLiteral("leader"), AttachRole::leader},
        {QStringLiteral("anführer"), AttachRole::leader},
        {QStringLiteral("unterstützung"), AttachRole::support},
        {QStringLiteral("leibwächter"), AttachRole::bodyguard},
        {QStringLiteral("meneur"), AttachRole::leader},
        {QStringLiteral("appui"), AttachRole::support},
        {QStringLiteral("garde"), AttachRole::bodyguard},
        {QStringLiteral("líder"), AttachRole::leader},
        {QStringLiteral("lider"), AttachRole::leader},
        {QStringLiteral("apoyo"), AttachRole::support},
        {QStringLiteral("escolta"), AttachRole::bodyguard},
        {QStringLiteral("support"), AttachRole::support},
        {QStringLiteral("bodyguard"), AttachRole::bodyguard}};
    const QString lower = text.toLower();
    for (const auto &[prefix, role] : prefixes)
        if (lower.startsWith(prefix))
            return role;
    return std::nullopt;
}

// Accepts text with a detachment line among its first 14 non-empty prepared lines, or with a "+"
// header naming a detachment and at least one section-header line.
bool Gw11eTextParser::sniff(const QString &text)
{
    QStringList kept;
    for (const QString &line : splitLines(text))
        if (!line.isEmpty())
            kept.append(line);
    if (kept.isEmpty())
        return false;
    for (qsizetype i = 0; i < std::min<qsizetype>(14, kept.size()); ++i)
        if (matchLine(detachmentLine(), kept[i]).hasMatch())
            return true;
    // The raw text is passed because splitLines has already dropped the "+" lines.
    if (!harvestedDetachment(harvestPlusHeader(text)))
        return false;
    return std::any_of(kept.begin(), kept.end(),
                       [](const QString &line) { return isAllCapsSectionHeader(line); });
}

ImportRecipe Gw11eTextParser::parse(const QString &text)
{
    ImportRecipe recipe;
    const ListHeaderFields fields = harvestPlusHeader(text);
    const QStringList lines = splitLines(text);
    qsizetype first = 0;
    // Throws FormatError when every prepared line is empty.
    while (first < lines.size() && lines[first].isEmpty())
        ++first;
    if (first == lines.size())
        throw FormatError(QStringLiteral("Empty input"));
    const QString &head = lines[first];
    // Text that opens straight with a section or attached-unit header takes its list name from a
    // "PLAYER NAME" field, if any, and the opening line is left for the walk.
    if (isAllCapsSectionHeader(head) || isAttachedUnitsSection(head) ||
        matchLine(attachedUnitHeader(), head).hasMatch()) {
        for (const auto &[key, value] : fields)
            if (key == u"PLAYER NAME")
                recipe.listName = value;
    } else if (const QRegularExpressionMatch m = matchNamePoints(head); m.hasMatch()) {
        recipe.listName = trimmedGroup(m, 1);
        recipe.points = parsePoints(m.captured(2));
        ++first;
    } else {
        // A plain opening line serves as both list name and first faction.
        recipe.listName = head;
        recipe.factions.append(head);
        ++first;
    }
    Gw11eWalk walk(recipe, fields, headerEnhancementKeys(fields));
    // Reading stops at the first footer met after a unit.
    for (qsizetype i = first; i < lines.size(); ++i)
        if (!walk.readLine(lines[i]))
            break;
    walk.finish();
    return recipe;
}

} // namespace kestrine
