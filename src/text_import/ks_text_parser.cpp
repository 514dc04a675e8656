/*
 * Reads two plain-text list layouts into an ImportRecipe: a detailed layout opened by a title line
 * "<segments> (N Points)", and a WTC layout whose header fields sit between two rule lines of plus
 * signs. Each layout has a sniff function that looks for its landmarks and a parse function that
 * reads its header. Each parse function then hands the remaining lines to BodyParser, together
 * with a BodyStyle that holds that layout's attached-units heading and enhancement prefix.
 * BodyParser walks the lines once and uses indent and bullets to tell unit lines, item bullets and
 * attached groups apart, turning lines it cannot place into parse warnings. Both parse functions
 * throw FormatError when the header does not fit or no unit was read.
 */
#include "text_import/ks_text_parser.h"

#include "foundation/errors.h"
#include "foundation/pattern.h"
#include "text_import/list_text_support.h"

#include <QRegularExpression>

namespace kestrine {

namespace {

using detail::kMaxMatchedLineLength;
using detail::matchLine;
using detail::quotedText;
using detail::readListInteger;

const QRegularExpression &titleRe()
{
    // Capture 1 is everything before a space and "(N Points)", capture 2 the number with optional
    // commas, e.g. "2,000".
    static const QRegularExpression re = compilePattern(
        u"^(.+)\\s\\((\\d[\\d,]*)\\s*Points\\)\\s*$", QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &unitRe()
{
    // The lazy name keeps spaces before "(" out of capture 1, and any text after "pts" inside the
    // parentheses is ignored.
    static const QRegularExpression re =
        compilePattern(u"^(.+?)\\s*\\((\\d[\\d,]*)\\s*pts[^)]*\\)\\s*$",
                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &countPrefix()
{
    static const QRegularExpression re = compilePattern(u"^(\\d+)x\\s+");
    return re;
}

bool isRuleLine(const QString &trimmed)
{
    static const QRegularExpression re = compilePattern(u"^\\++$");
    // Only a line of ten or more plus signs counts as a rule; shorter runs do not.
    return trimmed.size() >= 10 && re.match(trimmed).hasMatch();
}

// Byte order marks removed, split into lines, each trimmed at its end only (indent matters).
QStringList bodyLines(const QString &text)
{
    QString clean = text;
    clean.remove(QChar(0xFEFF));
    QStringList lines = detail::splitTextLines(clean);
    for (QString &line : lines) {
        qsizetype end = line.size();
        // Only the end is trimmed because BodyParser reads the leading whitespace as indent to
        // tell top-level lines, attached units and nested bullets apart.
        while (end > 0 && isWhiteSpace(line[end - 1]))
            --end;
        line.truncate(end);
    }
    return lines;
}

struct BodyStyle
{
    QString attachedHeading;
    QString enhancementPrefix;
};

void inferBattleSize(ImportRecipe &recipe)
{
    if (recipe.points)
        recipe.battleSize = detail::battleSizeForPoints(*recipe.points);
}

void parseTitleSegments(ImportRecipe &recipe, const QString &namePart, QStringView pointsText)
{
    recipe.points = detail::readCommaNumber(pointsText);
    QStringList segments = namePart.split(QStringLiteral(" - "));
    for (QString &segment : segments)
        segment = trimWhiteSpace(segment);
    const qsizetype n = segments.size();
    // From the right, the last three segments are faction, disposition and detachment, and all
    // earlier ones rejoin as the name, so "A - B - F - D - X" gives name "A - B", faction "F",
    // disposition "D" and detachment "X".
    if (n >= 4) {
        recipe.detachment = segments[n - 1];
        recipe.disposition = segments[n - 2];
        recipe.factions.append(segments[n - 3]);
        recipe.listName = segments.mid(0, n - 3).join(QStringLiteral(" - "));
    } else if (n == 3) {
        recipe.listName = segments[0];
        recipe.factions.append(segments[1]);
        recipe.detachment = segments[2];
    } else if (n == 2) {
        recipe.listName = segments[0];
        recipe.detachment = segments[1];
        detail::addParseWarning(recipe, QStringLiteral("Short header; faction inferred from body"));
    } else {
        throw FormatError(QStringLiteral("Unrecognized Kestrine header"));
    }
    inferBattleSize(recipe);
}

class BodyParser final
{
public:
    BodyParser(ImportRecipe &recipe, BodyStyle style)
        : _recipe(recipe)
        , _style(std::move(style))
    {}

    void parse(const QStringList &lines, qsizetype from)
    {
        // Blank lines leave all state untouched; the closeGroup after the loop gives roles to a
        // group still open at the end of the text.
        for (qsizetype i = from; i < lines.size(); ++i) {
            const QString &line = lines[i];
            qsizetype indent = 0;
            while (indent < line.size() && isWhiteSpace(line[indent]))
                ++indent;
            if (indent == line.size())
                continue;
            if (!readLine(line.mid(indent), indent))
                break;
        }
        closeGroup();
    }

private:
    // False when the line ends the body.
    bool readLine(const QString &trimmed, qsizetype indent)
    {
        const bool bullet = trimmed.startsWith(u'•');
        // Overlong lines are warned about before any pattern is tried on them.
        if (trimmed.size() > kMaxMatchedLineLength) {
            unrecognized(trimmed);
            return true;
        }
        if (indent == 0 && !bullet) {
            readTopLevel(trimmed);
            // A top-level "Notes:" or "Counters:" makes parse stop, so no later line is read.
            return trimmed != u"Notes:" && trimmed != u"Counters:";
        }
        // Inside the attached section, a unit line indented by exactly two spaces joins the
        // current group under _groupCounter, and its index is kept for closeGroup to assign roles.
        if (_inAttached && indent == 2 && !bullet) {
            const QRegularExpressionMatch m = unitRe().match(trimmed);
            if (m.hasMatch()) {
                _recipe.units.emplace_back(trimWhiteSpace(m.capturedView(1)),
                                           detail::readCommaNumber(m.capturedView(2)),
                                           _groupCounter);
                _openGroup.push_back(_recipe.units.size() - 1);
                setCurrentUnit(2);
                return true;
            }
        }
        readBullet(trimmed, indent);
        return true;
    }

    void readTopLevel(const QString &trimmed)
    {
        if (trimmed == u"Notes:" || trimmed == u"Counters:") {
            closeGroup();
            return;
        }
        if (trimmed == _style.attachedHeading) {
            closeGroup();
            clearCurrent();
            _inAttached = true;
            return;
        }
        const QRegularExpressionMatch m = unitRe().match(trimmed);
        // Any other top-level heading ending in ":" that is not a unit line leaves the attached
        // section.
        if (trimmed.endsWith(u':') && !m.hasMatch()) {
            closeGroup();
            clearCurrent();
            _inAttached = false;
            return;
        }
        // In the attached section a top-level unit line heads a group: it closes the previous
        // group and bumps the counter but adds no unit, since the units come from the indent-2
        // lines below it.
        if (m.hasMatch() && _inAttached) {
            closeGroup();
            clearCurrent();
            ++_groupCounter;
            return;
        }
        if (m.hasMatch()) {
            _recipe.units.emplace_back(trimWhiteSpace(m.capturedView(1)),
                                       detail::readCommaNumber(m.capturedView(2)));
            setCurrentUnit(1);
            return;
        }
        unrecognized(trimmed);
    }

    void readBullet(const QString &trimmed, qsizetype indent)
    {
        if (!trimmed.startsWith(u'•')) {
            unrecognized(trimmed);
            return;
        }
        // After a heading the current unit is cleared, so a bullet there is only warned about.
        if (!_currentUnit) {
            detail::addParseWarning(_recipe, QStringLiteral("Bullet before any unit: ") +
                                                 quotedText(trimmed));
            return;
        }
        UnitRecipe &unit = _recipe.units[*_currentUnit];
        QString content = trimWhiteSpace(QStringView(trimmed).mid(1));
        if (content == u"Warlord") {
            unit.warlord = true;
            return;
        }
        qint64 count = 1;
        // A leading "Nx " sets the item count, which otherwise stays 1; the enhancement prefix is
        // checked only after this is stripped.
        const QRegularExpressionMatch m = countPrefix().match(content);
        if (m.hasMatch()) {
            count = readListInteger(m.capturedView(1));
            content = content.mid(m.capturedEnd());
        }
        if (content.startsWith(_style.enhancementPrefix)) {
            unit.enhancement =
                trimWhiteSpace(QStringView(content).mid(_style.enhancementPrefix.size()));
            return;
        }
        // A bullet opens a new item group unless it is nested deeper than the unit's direct
        // bullets: for a top-level unit (level 1) indent 2 gives 1, a new group, while indent 4
        // gives 2 and joins the last group; attached units use level 2, so their direct bullets
        // sit at indent 4.
        if (!_groupStarted || indent / 2 <= _level) {
            unit.itemGroups.emplace_back();
            _groupStarted = true;
        }
        unit.itemGroups.back().items.emplace_back(content, count);
    }

    void setCurrentUnit(int level)
    {
        _currentUnit = _recipe.units.size() - 1;
        _level = level;
        _groupStarted = false;
    }

    void clearCurrent()
    {
        _currentUnit.reset();
        _groupStarted = false;
    }

    void unrecognized(const QString &trimmed)
    {
        detail::addParseWarning(_recipe,
                                QStringLiteral("Unrecognized line: ") + quotedText(trimmed));
    }

    void closeGroup()
    {
        // Roles are given only to groups of two or more units: the last one listed becomes
        // bodyguard and every earlier one leader, so a lone attached unit keeps no role.
        if (_openGroup.size() >= 2) {
            for (size_t i = 0; i < _openGroup.size(); ++i)
                _recipe.units[_openGroup[i]].role =
                    i + 1 == _openGroup.size() ? AttachRole::bodyguard : AttachRole::leader;
        }
        _openGroup.clear();
    }

    ImportRecipe &_recipe;
    const BodyStyle _style;
    // The current unit is held as an index because units.emplace_back can move the vector's
    // storage.
    std::optional<size_t> _currentUnit;
    bool _groupStarted = false; // the current unit's last item group takes further items
    int _level = 1;
    bool _inAttached = false;
    // The counter is bumped at each group heading before its units arrive, so the first group
    // after a heading is numbered 1.
    qint64 _groupCounter = 0;
    std::vector<size_t> _openGroup;
};

const BodyStyle kDetailedStyle{QStringLiteral("Attached Units:"), QStringLiteral("E: ")};
const BodyStyle kWtcStyle{QStringLiteral("ATTACHED UNITS:"), QStringLiteral("Enhancement: ")};

void requireUnits(const ImportRecipe &recipe)
{
    if (recipe.units.empty())
        throw FormatError(QStringLiteral("No units found in input"));
}

} // namespace

bool KsTextParser::sniffDetailed(const QString &text)
{
    // Recognised only if the first non-empty line is a title whose name part has " - ", with at
    // least one bullet and one unindented heading ending in ":" anywhere after it.
    const QStringList lines = bodyLines(text);
    bool titleSeen = false;
    bool bulletSeen = false;
    bool headingSeen = false;
    for (const QString &line : lines) {
        const QString trimmed = trimWhiteSpace(line);
        if (!titleSeen) {
            if (trimmed.isEmpty())
                continue;
            const QRegularExpressionMatch m = matchLine(titleRe(), trimmed);
            if (!m.hasMatch() || !m.capturedView(1).contains(QStringLiteral(" - ")))
                return false;
            titleSeen = true;
        }
        if (trimmed.startsWith(u'•'))
            bulletSeen = true;
        else if (!line.startsWith(u' ') && trimmed.endsWith(u':'))
            headingSeen = true;
    }
    return titleSeen && bulletSeen && headingSeen;
}

ImportRecipe KsTextParser::parseDetailed(const QString &text)
{
    const QStringList lines = bodyLines(text);
    qsizetype first = 0;
    // Leading blank lines are skipped, so the title is the first non-empty line.
    while (first < lines.size() && trimWhiteSpace(lines[first]).isEmpty())
        ++first;
    if (first == lines.size())
        throw FormatError(QStringLiteral("Empty input"));
    const QString title = trimWhiteSpace(lines[first]);
    const QRegularExpressionMatch m = matchLine(titleRe(), title);
    if (!m.hasMatch())
        throw FormatError(QStringLiteral("Not a Kestrine detailed header: ") + quotedText(title));
    ImportRecipe recipe;
    parseTitleSegments(recipe, m.captured(1), m.capturedView(2));
    // The body starts on the line after the title.
    BodyParser(recipe, kDetailedStyle).parse(lines, first + 1);
    requireUnits(recipe);
    return recipe;
}

bool KsTextParser::sniffWtc(const QString &text)
{
    bool rule = false;
    bool listName = false;
    bool detachment = false;
    for (const QString &line : bodyLines(text)) {
        const QString trimmed = trimWhiteSpace(line);
        // The three landmarks may appear anywhere and in any order.
        rule = rule || isRuleLine(trimmed);
        listName = listName || trimmed.startsWith(QStringLiteral("List Name:"));
        detachment = detachment || trimmed.startsWith(QStringLiteral("Detachment(s):"));
    }
    return rule && listName && detachment;
}

ImportRecipe KsTextParser::parseWtc(const QString &text)
{
    const QStringList lines = bodyLines(text);
    ImportRecipe recipe;
    int rules = 0;
    bool detachmentSeen = false;
    qsizetype i = 0;
    // Header fields are read only between the first and second rule lines; when the loop exits, i
    // points just past the second rule.
    for (; i < lines.size() && rules < 2; ++i) {
        const QString trimmed = trimWhiteSpace(lines[i]);
        if (trimmed.isEmpty())
            continue;
        if (isRuleLine(trimmed)) {
            ++rules;
            continue;
        }
        if (rules == 0)
            continue;
        const qsizetype colon = trimmed.indexOf(u':');
        // Lines with no colon, or one in first position, are ignored.
        if (colon <= 0)
            continue;
        const QString key = trimWhiteSpace(QStringView(trimmed).left(colon));
        const QString value = trimWhiteSpace(QStringView(trimmed).mid(colon + 1));
        if (key == u"List Name") {
            recipe.listName = value;
        } else if (key == u"Factions Used") {
            recipe.factions.append(detail::trimmedPieces(value.split(u',')));
        } else if (key == u"Army Points") {
            bool ok = false;
            // Commas are removed before converting, so "2,000" gives 2000; a value that still
            // fails leaves points unset.
            const qint64 points = QString(value).remove(u',').toLongLong(&ok);
            recipe.points = ok ? std::optional<qint64>(points) : std::nullopt;
        } else if (key == u"Disposition") {
            recipe.disposition = value;
        } else if (key == u"Detachment(s)") {
            recipe.detachment = value;
            detachmentSeen = true;
        }
    }
    // Both rule lines and a "Detachment(s)" field are required.
    if (rules < 2 || !detachmentSeen)
        throw FormatError(QStringLiteral("Not a Kestrine WTC header"));
    inferBattleSize(recipe);
    // The body is read from the line after the second rule.
    BodyParser(recipe, kWtcStyle).parse(lines, i);
    requireUnits(recipe);
    return recipe;
}

} // namespace kestrine
