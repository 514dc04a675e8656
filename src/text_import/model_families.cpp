/*
 * Works out which model entries a text line refers to and reshapes the unit's line groups before
 * planning. familyFor matches a line to model candidates by shared tokens and falls back to
 * roleQualifiedCandidates and then baseWithLoadoutFamily. resolveComboGroups inserts the model
 * variant that each model-counted group describes and trims the plain model lines those groups
 * restate. foldUnknownLeaders renames an unrecognised line to a rank alias or to the one model
 * whose gear fits the lines after it. mergeGearRuns folds repeated model lines and their gear
 * together, and allNames caches the reachable entry names in _allNames.
 */
#include "text_import/unit_action_planning.h"

#include "text_import/convergence_name_tokens.h"

#include <QRegularExpression>

#include <algorithm>

namespace kestrine {

namespace {

using Tokens = ConvergenceNameTokens;

// True when any token equals the given one under ConvergenceNameTokens::tokenEq.
bool sameWordIn(const QString &token, const QStringList &tokens)
{
    return std::any_of(tokens.begin(), tokens.end(), [&](const QString &other) { return Tokens::tokenEq(token, other); });
}

bool sharesWord(const QStringList &a, const QStringList &b)
{
    return std::any_of(a.begin(), a.end(), [&](const QString &token) { return sameWordIn(token, b); });
}

// A line names the unit's words: each of its tokens is a word of the unit entry name.
bool namesUnitWords(const QString &name, const QStringList &unitTokens)
{
    return tokensCovered(Tokens::tokens(name), unitTokens);
}

// A group with no model count and a single line, the shape of a plain "N Model" line.
bool isGenericModelLine(const ItemGroupRecipe &group)
{
    return !group.models && group.items.size() == 1;
}

// Tests the entry's parent-scoped constraints of the given type against the predicate; null
// constraints are skipped.
bool hasConstraint(const SelectionEntry &entry, const QString &type, const std::function<bool(int)> &accepts)
{
    for (const Shared<Constraint> &constraint : entry.constraints.value_or(SharedList<Constraint>{})) {
        if (constraint && constraint->type == type && constraint->scope == QStringLiteral("parent")
            && accepts(constraint->value))
            return true;
    }
    return false;
}

} // namespace

QString UnitActionPlanning::variantBaseName(const QString &name)
{
    QString text = name;
    // Each marker found past the first character cuts the name there, in order, so "Sergeant w/
    // Sword (Elite)" becomes "Sergeant"; a marker at position 0 is ignored.
    for (const QString &marker : {QStringLiteral(" w/ "), QStringLiteral(" w/"), QStringLiteral(" with "), QStringLiteral("(")}) {
        const qsizetype at = text.indexOf(marker);
        if (at > 0)
            text = text.left(at);
    }
    return text.trimmed();
}

bool UnitActionPlanning::possessiveInName(const QString &line, const QString &name)
{
    const QString lower = name.toLower();
    for (const QString &token : Tokens::tokens(line)) {
        // True when any line token stands directly before a straight or curly "'s" in the
        // lowercased name.
        if (lower.contains(token + QStringLiteral("'s")) || lower.contains(token + QStringLiteral("\u2019s")))
            return true;
    }
    return false;
}

CandidateList UnitActionPlanning::familyFor(const ItemRecipe &item, const CandidateList &models, bool fuzzy,
                                            const QSet<QString> &excluded)
{
    const QStringList lineTokens = Tokens::tokens(item.name);
    CandidateList family;
    const bool sharesUnitWord = sharesWord(lineTokens, _unitTokens);
    for (const EntryCandidate &model : models) {
        if (excluded.contains(model.entry->id))
            continue;
        const QString &name = model.entry->name;
        // When the line shares a word with the unit name, only the full model name is compared.
        // Otherwise the base name, a possessive form or a decorated token match can also admit the
        // model.
        if (sharesUnitWord) {
            if (tokenSubsetIgnoringFaction(item.name, name))
                family.push_back(model);
            continue;
        }
        const QString base = variantBaseName(name);
        if (tokenSubsetIgnoringFaction(item.name, base)
            || (tokenSubsetIgnoringFaction(item.name, name) && possessiveInName(item.name, name))
            || Tokens::decoratedTokenMatch(item.name, base, _unitTokens))
            family.push_back(model);
    }
    // The fallbacks run only when the direct pass finds nothing: role-qualified names first, then
    // a "base with loadout" split.
    if (family.empty())
        family = roleQualifiedCandidates(item, models, _unitTokens, excluded);
    if (family.empty())
        family = baseWithLoadoutFamily(item, models, excluded);
    // If any family member offers gear that closely matches the line, the line is read as gear
    // rather than a model and no family is returned.
    for (const EntryCandidate &member : family) {
        for (const EntryCandidate &gear : gearCandidatesFor(*member.entry)) {
            if (isModelCandidate(gear))
                continue;
            if (ImportNameMatcher::score(item.name, gear.entry->name) >= 90
                || Tokens::decoratedTokenMatch(item.name, gear.entry->name, _unitTokens))
                return {};
        }
    }
    // In fuzzy mode an empty family widens to every model that is not excluded.
    if (fuzzy && family.empty()) {
        for (const EntryCandidate &model : models) {
            if (!excluded.contains(model.entry->id))
                family.push_back(model);
        }
    }
    return family;
}

CandidateList UnitActionPlanning::roleQualifiedCandidates(const ItemRecipe &item, const CandidateList &models,
                                                          const QStringList &unitTokens, const QSet<QString> &excluded)
{
    const QStringList base = Tokens::orderedTokens(variantBaseName(item.name));
    // At least two ordered base tokens are needed: a leading qualifier plus a model name.
    if (base.size() < 2)
        return {};
    QStringList loadout;
    // Tokens of the line that are not in its base are its loadout words.
    for (const QString &token : Tokens::tokens(item.name)) {
        if (!sameWordIn(token, base))
            loadout << token;
    }
    QStringList known = unitTokens;
    for (const EntryCandidate &model : models)
        known << Tokens::tokens(variantBaseName(model.entry->name));
    qsizetype bestLength = 0;
    CandidateList result;
    for (const EntryCandidate &model : models) {
        if (excluded.contains(model.entry->id))
            continue;
        const QStringList modelBase = Tokens::orderedTokens(variantBaseName(model.entry->name));
        if (modelBase.isEmpty() || modelBase.size() >= base.size())
            continue;
        // The model's base must be the trailing tokens of the line's base; a line base "Veteran
        // Sergeant" against a model base "Sergeant" gives offset 1.
        const qsizetype offset = base.size() - modelBase.size();
        bool tail = true;
        for (qsizetype at = 0; at < modelBase.size() && tail; ++at)
            tail = Tokens::tokenEq(modelBase[at], base[offset + at]);
        if (!tail)
            continue;
        // Every qualifier word in front must be a known unit or model word, and every loadout word
        // must appear in the model's full name.
        if (!std::all_of(base.begin(), base.begin() + offset, [&](const QString &token) { return sameWordIn(token, known); }))
            continue;
        const QStringList full = Tokens::tokens(model.entry->name);
        if (!std::all_of(loadout.begin(), loadout.end(), [&](const QString &token) { return sameWordIn(token, full); }))
            continue;
        // Only the models with the longest matching base are kept; a longer match clears the
        // earlier ones.
        if (modelBase.size() > bestLength) {
            result.clear();
            bestLength = modelBase.size();
        }
        if (modelBase.size() == bestLength)
            result.push_back(model);
    }
    return result;
}

CandidateList UnitActionPlanning::baseWithLoadoutFamily(const ItemRecipe &item, const CandidateList &models,
                                                        const QSet<QString> &excluded)
{
    // Splits "X with Y" lazily at the first "with", so "Sergeant with sword and pistol" gives base
    // "Sergeant" and loadout "sword and pistol"; "and" is then dropped from the loadout.
    static const QRegularExpression withLoadout(QStringLiteral("^(.+?)\\s+with\\s+(.+)$"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = withLoadout.match(item.name.trimmed());
    if (!match.hasMatch())
        return {};
    const QStringList base = Tokens::tokens(match.captured(1));
    QStringList loadout = Tokens::tokens(match.captured(2));
    loadout.removeAll(QStringLiteral("and"));
    if (base.isEmpty() || loadout.isEmpty())
        return {};
    CandidateList sameBase;
    for (const EntryCandidate &model : models) {
        if (excluded.contains(model.entry->id))
            continue;
        const QStringList modelBase = Tokens::tokens(variantBaseName(model.entry->name));
        // The bases must cover each other both ways, so only models with the same base words
        // remain.
        if (tokensCovered(base, modelBase) && tokensCovered(modelBase, base))
            sameBase.push_back(model);
    }
    const EntryCandidate *best = nullptr;
    qsizetype bestCount = 0;
    bool ambiguous = false;
    for (const EntryCandidate &model : sameBase) {
        // A model's coverage is its own name tokens plus those of its non-model gear options, and
        // it is ranked by how many loadout words that coverage holds.
        QStringList coverage = Tokens::tokens(model.entry->name);
        for (const EntryCandidate &gear : gearCandidatesFor(*model.entry)) {
            if (!isModelCandidate(gear))
                coverage << Tokens::tokens(gear.entry->name);
        }
        const qsizetype n = std::count_if(loadout.begin(), loadout.end(),
                                          [&](const QString &token) { return sameWordIn(token, coverage); });
        if (n > bestCount) {
            best = &model;
            bestCount = n;
            ambiguous = false;
        } else if (n == bestCount && n > 0 && model.group != best->group) {
            ambiguous = true;
        }
    }
    if (!best || ambiguous)
        return {};
    CandidateList result;
    const QString group = best->group;
    // Every same-base model in the winning group is returned.
    std::copy_if(sameBase.begin(), sameBase.end(), std::back_inserter(result),
                 [&](const EntryCandidate &model) { return model.group == group; });
    return result;
}

ItemGroupList UnitActionPlanning::resolveComboGroups(const ItemGroupList &groups, const CandidateList &models)
{
    // There is nothing to resolve when there are no models or no group carries a model count.
    if (models.empty() || std::none_of(groups.begin(), groups.end(), [](const ItemGroupRecipe &g) { return bool(g.models); }))
        return groups;
    QSet<QString> exactModels;
    // Model ids matched at 90 or more by a plain model line count as exact variants for
    // resolveComboVariant.
    for (const ItemGroupRecipe &group : groups) {
        if (!isGenericModelLine(group))
            continue;
        if (const auto match = bestCandidate(group.items.front().name, models, 90))
            exactModels.insert(match->item.entry->id);
    }
    std::vector<std::optional<ItemGroupRecipe>> replacements(groups.size());
    std::optional<QString> lastModelLine;
    for (std::size_t at = 0; at < groups.size(); ++at) {
        const ItemGroupRecipe &group = groups[at];
        // The last plain line that names the unit's words or matches a model at 75 gives context
        // to the model-counted groups that follow it.
        if (isGenericModelLine(group)) {
            const QString &name = group.items.front().name;
            if (namesUnitWords(name, _unitTokens) || bestCandidate(name, models, 75))
                lastModelLine = name;
        } else if (group.models) {
            if (const auto variant = resolveComboVariant(group, models, lastModelLine, exactModels))
                replacements[at] = ItemGroupRecipe({ItemRecipe(variant->entry->name, *group.models)});
        }
    }
    ItemGroupList rebuilt;
    for (std::size_t at = 0; at < groups.size(); ++at) {
        const ItemGroupRecipe &group = groups[at];
        // A replaced group is kept, with its resolved model line inserted just before it.
        if (!isGenericModelLine(group)) {
            if (replacements[at])
                rebuilt.push_back(*replacements[at]);
            rebuilt.push_back(group);
            continue;
        }
        const ItemRecipe &line = group.items.front();
        qint64 sum = 0;
        qint64 covered = 0;
        bool missing = false;
        QStringList resolved;
        // Sums the model-counted groups that directly follow a plain line, along with the part of
        // that sum that was resolved.
        for (std::size_t next = at + 1; next < groups.size() && groups[next].models; ++next) {
            sum += *groups[next].models;
            if (replacements[next]) {
                resolved << replacements[next]->items.front().name;
                covered += *groups[next].models;
            } else {
                missing = true;
            }
        }
        const bool same = namesUnitWords(line.name, _unitTokens)
                          || std::all_of(resolved.begin(), resolved.end(), [&](const QString &name) {
                                 return ImportNameMatcher::score(name, line.name) >= 75;
                             });
        // A plain line fully restated by resolved variants is dropped: "5 Models" followed by
        // resolved groups of 4 and 1 loses its 5 line.
        if (!resolved.isEmpty() && !missing && sum == line.count && same)
            continue;
        // When only part is resolved, the plain line keeps the remainder: 5 followed by a resolved
        // 4 and an unresolved 1 becomes a line of 1.
        if (missing && covered > 0 && sum == line.count && covered < line.count && same)
            rebuilt.emplace_back(std::vector<ItemRecipe>{ItemRecipe(line.name, line.count - covered)});
        else
            rebuilt.push_back(group);
    }
    return rebuilt;
}

std::optional<EntryCandidate> UnitActionPlanning::resolveComboVariant(const ItemGroupRecipe &group,
                                                                      const CandidateList &models,
                                                                      const std::optional<QString> &lastModelLine,
                                                                      const QSet<QString> &exactModels)
{
    const EntryCandidate *best = nullptr;
    int bestScore = -1;
    qsizetype bestLength = qsizetype(1) << 30;
    const QString lastKey = lastModelLine ? ImportNameMatcher::normalize(*lastModelLine) : QString();
    for (const EntryCandidate &model : models) {
        const QString &name = model.entry->name;
        const QString key = ImportNameMatcher::normalize(name);
        // A model is considered only when it is an exact variant or its normalized name is a
        // prefix of the last model line's.
        if (!exactModels.contains(model.entry->id) && !(lastModelLine && lastKey.startsWith(key)))
            continue;
        // Scoring starts at 3 when the last model line matches at 75. Each group line then adds 2
        // if it matches the model name or 1 if it matches the model's gear, and a line matching
        // nothing on the unit rejects the model.
        int score = lastModelLine && ImportNameMatcher::score(*lastModelLine, name) >= 75 ? 3 : 0;
        bool rejected = false;
        for (const ItemRecipe &item : group.items) {
            if (ImportNameMatcher::score(item.name, name) >= 65)
                score += 2;
            else if (bestCandidate(item.name, gearCandidatesFor(*model.entry), 65))
                score += 1;
            else if (!bestCandidate(item.name, _unitCandidates, 65)) {
                rejected = true;
                break;
            }
        }
        if (rejected)
            continue;
        // The highest score wins, and ties go to the shorter normalized name.
        if (score > bestScore || (score == bestScore && key.size() < bestLength)) {
            best = &model;
            bestScore = score;
            bestLength = key.size();
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

void UnitActionPlanning::walkNames(const SelectionEntry &entry, int depth, QSet<QString> &walked, QStringList &names)
{
    // Recursion stops past depth 4 or at an entry already walked, so each entry's options are
    // walked at most once even when entries are shared or cyclic.
    if (depth > 4 || walked.contains(entry.id))
        return;
    walked.insert(entry.id);
    for (const EntryCandidate &candidate : gearCandidatesFor(entry)) {
        names << candidate.entry->name;
        walkNames(*candidate.entry, depth + 1, walked, names);
    }
}

const QStringList &UnitActionPlanning::allNames()
{
    // Built on first use and kept in _allNames; later calls return the same list.
    if (!_allNames) {
        QStringList names;
        QSet<QString> walked;
        for (const EntryCandidate &candidate : _unitCandidates) {
            names << candidate.entry->name;
            walkNames(*candidate.entry, 1, walked, names);
        }
        _allNames = std::move(names);
    }
    return *_allNames;
}

std::optional<EntryCandidate> UnitActionPlanning::rankAlias(const ItemGroupList &groups, int g, int i,
                                                            const CandidateList &models)
{
    const ItemRecipe &line = groups[g].items[i];
    // Only single-count lines can be rank aliases.
    if (line.count != 1)
        return std::nullopt;
    const QStringList lineTokens = Tokens::tokens(line.name);
    const EntryCandidate *alias = nullptr;
    QSet<QString> ids;
    for (const EntryCandidate &model : models) {
        const QStringList tokens = Tokens::tokens(model.entry->name);
        // A model qualifies when its name has exactly one token fewer than the line and all of its
        // tokens appear in the line, e.g. "Sergeant" for "Veteran Sergeant".
        if (!tokens.isEmpty() && tokens.size() == lineTokens.size() - 1 && tokensCovered(tokens, lineTokens)) {
            if (!alias)
                alias = &model;
            ids.insert(model.entry->id);
        }
    }
    // Exactly one distinct model id must qualify.
    if (ids.size() != 1)
        return std::nullopt;
    const QString &name = alias->entry->name;
    const QStringList nameTokens = Tokens::tokens(name);
    // Exactly one line word may be missing from the model name.
    if (std::count_if(lineTokens.begin(), lineTokens.end(), [&](const QString &t) { return !sameWordIn(t, nameTokens); }) != 1)
        return std::nullopt;
    const QString key = ImportNameMatcher::normalize(name);
    // Every known name matching the line at 60 or more must normalize to the alias, so the extra
    // word names nothing else.
    for (const auto &match : ImportNameMatcher::allMatches(line.name, allNames(), [](const QString &n) { return n; }, 60)) {
        if (ImportNameMatcher::normalize(match.item) != key)
            return std::nullopt;
    }
    // The alias is accepted only when some other line names the model at 90 or more.
    for (int group = 0; group < int(groups.size()); ++group) {
        for (int at = 0; at < int(groups[group].items.size()); ++at) {
            if ((group != g || at != i) && ImportNameMatcher::score(groups[group].items[at].name, name) >= 90)
                return *alias;
        }
    }
    return std::nullopt;
}

bool UnitActionPlanning::qualifiesAsLeader(const EntryCandidate &model, const ItemRecipe &line,
                                           const std::vector<ItemRecipe> &following)
{
    // A parent-scoped max below the line count rules the model out, e.g. a max of 1 against a line
    // of 2.
    if (hasConstraint(*model.entry, QStringLiteral("max"), [&](int value) { return value >= 0 && value < line.count; }))
        return false;
    const CandidateList &gear = gearCandidatesFor(*model.entry);
    // Every following line must match one of the model's gear options at 60.
    for (const ItemRecipe &item : following) {
        if (!bestCandidate(item.name, gear, 60))
            return false;
    }
    QHash<QString, bool> groups;
    for (const EntryCandidate &candidate : gear) {
        const bool mandatory = hasConstraint(*candidate.entry, QStringLiteral("min"), [](int value) { return value > 0; });
        const bool mentioned = std::any_of(following.begin(), following.end(), [&](const ItemRecipe &item) {
            return ImportNameMatcher::score(item.name, candidate.entry->name) >= 60;
        });
        // Mandatory gear, meaning a positive parent-scoped min, must be mentioned. Each option
        // group with a groupMin of 1 or more needs at least one mentioned member.
        if (mandatory) {
            if (!mentioned)
                return false;
            continue;
        }
        if (candidate.group.isEmpty() || !candidate.groupMin || *candidate.groupMin < 1)
            continue;
        groups[candidate.group] = groups.value(candidate.group) || mentioned;
    }
    return std::all_of(groups.begin(), groups.end(), [](bool mentioned) { return mentioned; });
}

void UnitActionPlanning::foldUnknownLeaders(ItemGroupList &groups, const CandidateList &models)
{
    if (models.empty())
        return;
    std::vector<std::pair<int, int>> positions;
    for (int g = 0; g < int(groups.size()); ++g) {
        for (int i = 0; i < int(groups[g].items.size()); ++i)
            positions.emplace_back(g, i);
    }
    for (std::size_t at = 0; at < positions.size(); ++at) {
        const auto [g, i] = positions[at];
        ItemRecipe &line = groups[g].items[i];
        // Lines already read as model lines are left unchanged.
        if (looksLikeModelLine(line, models))
            continue;
        // A rank alias renames the line and ends its handling.
        if (const std::optional<EntryCandidate> alias = rankAlias(groups, g, i, models)) {
            line = ItemRecipe(alias->entry->name, line.count);
            continue;
        }
        // A line that matches any known name at 60 is not unknown and is left alone.
        if (ImportNameMatcher::bestMatch(line.name, allNames(), [](const QString &n) { return n; }, 60))
            continue;
        std::vector<ItemRecipe> following;
        // Up to 12 following lines, stopping at the next model line, are taken as the unknown
        // line's gear.
        for (std::size_t next = at + 1; next < positions.size() && following.size() < 12; ++next) {
            const ItemRecipe &item = groups[positions[next].first].items[positions[next].second];
            if (looksLikeModelLine(item, models))
                break;
            following.push_back(item);
        }
        if (following.empty())
            continue;
        const EntryCandidate *leader = nullptr;
        int qualified = 0;
        for (const EntryCandidate &model : models) {
            if (qualifiesAsLeader(model, line, following)) {
                leader = &model;
                ++qualified;
            }
        }
        // The line is renamed only when exactly one model qualifies.
        if (qualified == 1)
            line = ItemRecipe(leader->entry->name, line.count);
    }
}

ItemGroupList UnitActionPlanning::mergeGearRuns(const ItemGroupList &groups, const CandidateList &models)
{
    ItemGroupList out;
    QHash<QString, std::size_t> modelGroups;
    QHash<QString, std::size_t> gearGroups;
    QString current;
    for (const ItemGroupRecipe &group : groups) {
        for (const ItemRecipe &item : group.items) {
            // A model line sets the current key to its matched model id, or to its normalized name
            // when nothing matches at 90; a repeated model adds its count to the first group for
            // that key.
            if (looksLikeModelLine(item, models)) {
                const auto match = bestCandidate(item.name, models, 90);
                current = match ? match->item.entry->id : ImportNameMatcher::normalize(item.name);
                if (const auto found = modelGroups.constFind(current); found != modelGroups.constEnd()) {
                    ItemRecipe &kept = out[*found].items.front();
                    kept = ItemRecipe(kept.name, kept.count + item.count);
                } else {
                    modelGroups.insert(current, out.size());
                    out.emplace_back(std::vector<ItemRecipe>{item});
                }
                continue;
            }
            // Gear is grouped under the current model key, with same-named lines summed; gear that
            // comes before any model line goes under the empty key.
            auto found = gearGroups.constFind(current);
            if (found == gearGroups.constEnd()) {
                found = gearGroups.insert(current, out.size());
                out.emplace_back();
            }
            std::vector<ItemRecipe> &items = out[*found].items;
            const QString key = ImportNameMatcher::normalize(item.name);
            auto same = std::find_if(items.begin(), items.end(),
                                     [&](const ItemRecipe &kept) { return ImportNameMatcher::normalize(kept.name) == key; });
            if (same != items.end())
                *same = ItemRecipe(same->name, same->count + item.count);
            else
                items.push_back(item);
        }
    }
    // Loose gear is dropped when some model's gear already lists the same item with at least its
    // count.
    if (const auto loose = gearGroups.constFind(QString()); loose != gearGroups.constEnd()) {
        std::erase_if(out[*loose].items, [&](const ItemRecipe &item) {
            const QString key = ImportNameMatcher::normalize(item.name);
            for (auto gear = gearGroups.constBegin(); gear != gearGroups.constEnd(); ++gear) {
                if (gear.key().isEmpty())
                    continue;
                for (const ItemRecipe &other : out[gear.value()].items) {
                    if (ImportNameMatcher::normalize(other.name) == key && other.count >= item.count)
                        return true;
                }
            }
            return false;
        });
    }
    return out;
}

} // namespace kestrine
