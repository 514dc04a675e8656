/*
 * Works on raw catalogue text with regular expressions instead of parsing. A detachment line is
 * expanded into candidate names, and those names are then searched as declared name values. A
 * file's own id and its targetId references are pulled out so callers can tell which catalogue
 * links to which. Library catalogues are mapped back to a faction by the pattern of their name.
 */
#include "text_import/detachment_catalogue_scan.h"

#include <QRegularExpression>

namespace kestrine {

namespace {

// Trimmed candidates shorter than four characters are dropped.
constexpr qsizetype kMinPartLength = 4;
// catalogueIdOf searches only the first 4096 characters.
constexpr qsizetype kHeadLength = 4096;
// Either quote character, used both for the optional quote after the key and around the value, so
// XML name="X" and JSON "name": "X" both match; the opening and closing quotes need not be the
// same.
const QString kQuote = QStringLiteral("[\"']");

// The name escaped for a pattern, with either apostrophe accepted where it has one.
QString namePattern(const QString &name)
{
    QString pattern;
    for (const QChar ch : name) {
        // Both the ASCII apostrophe and U+2019 become a class of the two, so a name spelled with
        // either finds text spelled with the other.
        if (ch == u'\'' || ch == QChar(0x2019))
            pattern += QStringLiteral("['\u2019]");
        else
            pattern += QRegularExpression::escape(QString(ch));
    }
    return pattern;
}

} // namespace

QStringList DetachmentCatalogueScan::partsOf(const QString &text)
{
    QStringList parts;
    QSet<QString> seen;
    // Deduplication is case-insensitive on the trimmed text, and the first spelling seen is the
    // one kept.
    const auto take = [&](const QString &candidate) {
        const QString trimmed = candidate.trimmed();
        if (trimmed.size() < kMinPartLength || seen.contains(trimmed.toLower()))
            return;
        seen.insert(trimmed.toLower());
        parts << trimmed;
    };
    // The whole line is taken first, so it leads the result when it is long enough.
    take(text);
    static const QStringList joiners{QStringLiteral(" and "), QStringLiteral(" und "), QStringLiteral(" y "),
                                     QStringLiteral(" et ")};
    // Each comma piece is taken whole, then for each joiner every contiguous run of its parts is
    // rejoined: "Alpha and Beta and Gamma" yields Alpha, Alpha and Beta, Beta, Beta and Gamma,
    // Gamma. Joiners need their surrounding spaces, match case-sensitively and are never mixed
    // within one run.
    for (const QString &piece : text.split(u',')) {
        take(piece);
        for (const QString &joiner : joiners) {
            const QStringList sub = piece.split(joiner);
            if (sub.size() < 2)
                continue;
            for (qsizetype start = 0; start < sub.size(); ++start) {
                for (qsizetype length = 1; start + length <= sub.size(); ++length)
                    take(sub.mid(start, length).join(joiner));
            }
        }
    }
    return parts;
}

QStringList DetachmentCatalogueScan::matchedParts(const QString &raw, const QStringList &names)
{
    QStringList matched;
    for (const QString &name : names) {
        const QRegularExpression declared(QStringLiteral("name%1?\\s*[:=]\\s*%1%2%1").arg(kQuote, namePattern(name)),
                                          QRegularExpression::CaseInsensitiveOption);
        // A name repeated in names is added only once.
        if (declared.match(raw).hasMatch() && !matched.contains(name))
            matched << name;
    }
    return matched;
}

std::optional<QString> DetachmentCatalogueScan::catalogueIdOf(const QString &raw)
{
    const QString head = raw.left(kHeadLength);
    static const QRegularExpression json(QStringLiteral("\"id\"\\s*:\\s*\"([^\"]+)\""));
    static const QRegularExpression xml(QStringLiteral("\\sid\\s*=\\s*\"([^\"]+)\""));
    const QRegularExpressionMatch a = json.match(head);
    const QRegularExpressionMatch b = xml.match(head);
    // When both forms match, the earlier position wins, with JSON winning a tie. The leading \s in
    // the XML pattern keeps attributes such as targetId from matching.
    if (a.hasMatch() && (!b.hasMatch() || a.capturedStart() <= b.capturedStart()))
        return a.captured(1);
    if (b.hasMatch())
        return b.captured(1);
    return std::nullopt;
}

std::optional<QString> DetachmentCatalogueScan::libraryOwnerOf(const QString &name, const QSet<QString> &factions)
{
    QStringList owners;
    static const QString prefix = QStringLiteral("Library - ");
    static const QString suffix = QStringLiteral(" Library");
    // Both naming forms are tried: "Library - Alpha" and "Alpha - Library" each give Alpha. The
    // owner must equal a faction name exactly, case included.
    if (name.startsWith(prefix))
        owners << name.mid(prefix.size());
    if (name.endsWith(suffix)) {
        QString owner = name.left(name.size() - suffix.size());
        while (!owner.isEmpty() && owner.back().isSpace())
            owner.chop(1);
        if (owner.endsWith(QStringLiteral(" -"))) {
            owner.chop(2);
            while (!owner.isEmpty() && owner.back().isSpace())
                owner.chop(1);
        }
        owners << owner;
    }
    for (const QString &owner : owners) {
        if (factions.contains(owner))
            return owner;
    }
    return std::nullopt;
}

bool DetachmentCatalogueScan::linksTo(const QString &raw, const QString &catalogueId)
{
    const QRegularExpression link(
        QStringLiteral("targetId%1?\\s*[:=]\\s*%1%2%1").arg(kQuote, QRegularExpression::escape(catalogueId)));
    return link.match(raw).hasMatch();
}

} // namespace kestrine
