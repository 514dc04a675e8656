/*
 * Finds a keyword's description by asking a caller-supplied describer about three rule sets in
 * turn: the rules of the selection holding the profile, every rule in the selection's subtree,
 * then the shared rules. The first non-empty answer is returned. With no describer, or no answer,
 * the result is a translated text saying no description exists for the keyword.
 */
#include "uikit/keyword_description.h"

#include <QCoreApplication>

namespace kestrine {

namespace {

void collectRules(const Selection &selection, SharedList<Rule> &rules)
{
    // Depth-first: a selection's own rules come before its children's, in child order, and null
    // children are skipped.
    if (selection.rules)
        rules.insert(rules.end(), selection.rules->begin(), selection.rules->end());
    if (!selection.selections)
        return;
    for (const SelectionPtr &child : *selection.selections) {
        if (child)
            collectRules(*child, rules);
    }
}

std::optional<QString> nonEmpty(std::optional<QString> text)
{
    // An empty text counts as no answer, so the search moves on to the next rule set.
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

QString getKeywordDescription(const QString &keyword, const Selection &selection,
                              const Profile &profile, const SharedList<Rule> &sharedRules,
                              const KeywordDescriber &describe)
{
    if (describe) {
        const Selection *holder = findSelectionContainingProfile(selection, profile);
        // When no selection holds the profile, the describer is still asked, with an empty list.
        const SharedList<Rule> holderRules =
            holder && holder->rules ? *holder->rules : SharedList<Rule>{};
        if (auto found = nonEmpty(describe(keyword, holderRules)))
            return *found;
        SharedList<Rule> subtree;
        collectRules(selection, subtree);
        if (auto found = nonEmpty(describe(keyword, subtree)))
            return *found;
        if (auto found = nonEmpty(describe(keyword, sharedRules)))
            return *found;
    }
    return QCoreApplication::translate("UIUtils",
                                       "No description available for \"%1\". This keyword "
                                       "description may not be available in the current data "
                                       "files.")
        .arg(keyword);
}

} // namespace kestrine
