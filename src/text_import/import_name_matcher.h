#pragma once

#include <QString>

#include <algorithm>
#include <iterator>
#include <optional>
#include <type_traits>
#include <vector>

namespace kestrine {

template <typename T> struct MatchOutcome
{
    T item;
    int score = 0;
    // Another candidate with a different comparison key reached the same score.
    bool ambiguous = false;
};

// The one scored fuzzy name comparison of the text import: a comparison key, a score from 0 to
// 100 on a fixed ladder, and the best or all candidates above a threshold. Pure; never fails.
class ImportNameMatcher final
{
public:
    ImportNameMatcher() = delete;

    // Lower-cased, "&" read as "and", "armour" as "armor", the word "with" as "w", common
    // accents folded, and only a-z and 0-9 kept.
    [[nodiscard]] static QString normalize(const QString &text);
    // 100 equal texts, 95 equal keys, 90 plural, 75 prefix, 65 contained, 60-61 near, else 0.
    [[nodiscard]] static int score(const QString &a, const QString &b);
    [[nodiscard]] static bool isPluralVariant(const QString &a, const QString &b);
    // The edit distance of a and b when it is at most k, otherwise -1.
    [[nodiscard]] static int levenshtein(const QString &a, const QString &b, int k);

    // The best candidate at or above minScore; the earliest wins a tie.
    template <typename Range, typename NameOf>
    [[nodiscard]] static auto bestMatch(const QString &query, const Range &candidates,
                                        NameOf nameOf, int minScore = 60)
        -> std::optional<MatchOutcome<std::decay_t<decltype(*std::begin(candidates))>>>
    {
        using Item = std::decay_t<decltype(*std::begin(candidates))>;
        const Item *chosen = nullptr;
        int best = -1;
        bool ambiguous = false;
        for (const auto &candidate : candidates) {
            const QString name = nameOf(candidate);
            const int s = score(query, name);
            if (s < minScore)
                continue;
            if (s > best) {
                chosen = &candidate;
                best = s;
                ambiguous = false;
            } else if (s == best && normalize(name) != normalize(nameOf(*chosen))) {
                ambiguous = true;
            }
        }
        if (!chosen)
            return std::nullopt;
        return MatchOutcome<Item>{*chosen, best, ambiguous};
    }

    // Every candidate at or above minScore, best first; equal scores keep their order.
    template <typename Range, typename NameOf>
    [[nodiscard]] static auto allMatches(const QString &query, const Range &candidates,
                                         NameOf nameOf, int minScore)
        -> std::vector<MatchOutcome<std::decay_t<decltype(*std::begin(candidates))>>>
    {
        using Item = std::decay_t<decltype(*std::begin(candidates))>;
        std::vector<MatchOutcome<Item>> kept;
        for (const auto &candidate : candidates) {
            const int s = score(query, nameOf(candidate));
            if (s >= minScore)
                kept.push_back(MatchOutcome<Item>{candidate, s, false});
        }
        std::stable_sort(kept.begin(), kept.end(),
                         [](const auto &a, const auto &b) { return a.score > b.score; });
        return kept;
    }
};

} // namespace kestrine
