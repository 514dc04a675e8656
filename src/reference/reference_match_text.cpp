/*
 * Folds text for loose matching: dashes unified, lowercase, apostrophes removed, each run of '-',
 * '_', '.' or whitespace made one space. "Blood-Angels' _Rage" gives "blood angels rage".
 */
#include "reference/reference_match_text.h"

#include "foundation/pattern.h"
#include "gamedata/catalog_text_utils.h"

namespace kestrine {

QString foldForMatching(const QString &text)
{
    const QString lower = CatalogTextUtils::foldDashes(text).toLower();
    QString folded;
    folded.reserve(lower.size());
    // Apostrophes go first, so they never split a run of separators.
    bool inRun = false;
    for (const QChar c : lower) {
        if (c == u'\'' || c.unicode() == 0x2018 || c.unicode() == 0x2019)
            continue;
        // Edge separators are kept as one space and not trimmed, so "-x-" gives " x ".
        if (c == u'-' || c == u'_' || c == u'.' || isWhiteSpace(c)) {
            if (!inRun)
                folded.append(u' ');
            inRun = true;
            continue;
        }
        inRun = false;
        folded.append(c);
    }
    return folded;
}

} // namespace kestrine
