/*
 * Turns the selection trees of attacking units into groups of models with weighted weapon counts,
 * then decides which of those weapons fire in a phase. LoadoutWalker walks each member selection.
 * A model selection is split into classes of models whose per-slot loadout rows match. Weapons in
 * its child selections are shared among those classes by slot arrangement, or evenly by model
 * count. firing scales each group's weights by the fraction of its models still alive, drops
 * pistols or other ranged weapons when a group holds both, keeps one melee weapon per group, and
 * rescales the requested counts by fired over carried.
 */
#include "calculator/mathhammer_loadout.h"

#include "calculator/calculator_limits.h"

#include "gamedata/model_loadout_arrangement.h"
#include "rules/engine/profile_key.h"

#include "foundation/pattern.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

using Weights = OrderedMap<double>;

void addTo(Weights &weights, const QString &key, double amount)
{
    // A missing key starts from 0, so repeated calls sum: adding 2 and then 3 under one key leaves
    // 5.
    weights.insert(key, weights.value(key, 0.0) + amount);
}

// Lowercases and keeps only ASCII a–z, so "Close-Quarters" and "close quarters" both become
// "closequarters"; digits, spaces and punctuation vanish.
QString lettersOnly(const QString &text)
{
    QString out;
    for (const QChar c : text.toLower()) {
        if (c >= u'a' && c <= u'z')
            out.append(c);
    }
    return out;
}

// Every "Keywords" characteristic is joined with commas and split again, so several of them yield
// one flat list; parts keep their spaces, which lettersOnly strips later.
QStringList keywordParts(const Profile &profile)
{
    QStringList values;
    for (const Characteristic &c : profile.characteristics) {
        if (c.name == u"Keywords")
            values.append(c.value);
    }
    return values.join(u',').split(u',');
}

// The first characteristic with exactly this name wins; an empty QString when there is none.
QString statValue(const Profile &profile, const QString &name)
{
    for (const Characteristic &c : profile.characteristics) {
        if (c.name == name)
            return c.value;
    }
    return QString();
}

// Takes the first signed integer anywhere in the value, so "3+" gives 3 and "-1" gives -1; nullopt
// when the stat is absent, has no digits, or does not fit an int.
std::optional<int> statNumber(const Profile &profile, const QString &name)
{
    static const QRegularExpression number = compilePattern(u"-?\\d+");
    const QRegularExpressionMatch match = number.match(statValue(profile, name));
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = match.captured(0).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A 4-model group named "Trooper" reads "Trooper x4"; single-model groups show the bare name.
QString groupLabel(const MathhammerModelGroup &group)
{
    return group.models > 1 ? group.name + QStringLiteral(" x") + QString::number(group.models) : group.name;
}

// Appends groups to the borrowed loadout and records each weapon profile it meets under its
// profileKey; the loadout must outlive the walker.
class LoadoutWalker
{
public:
    LoadoutWalker(MathhammerLoadout &loadout, QString prefix)
        : _loadout(loadout)
        , _prefix(std::move(prefix))
    {
    }

    // Only profiles whose type name contains "weapon" in any case count; each adds factor to its
    // key, and the first profile seen for a key is the one stored.
    void addWeapons(Weights &weights, const Selection &selection, double factor)
    {
        if (!selection.profiles)
            return;
        for (const ProfilePtr &profile : *selection.profiles) {
            if (!profile || !profile->typeName.toLower().contains(u"weapon"))
                continue;
            const QString key = profileKey(*profile);
            if (!_loadout.profiles.contains(key))
                _loadout.profiles.insert(key, profile);
            addTo(weights, key, factor);
        }
    }

    Weights subtreeWeapons(const Selection &selection, bool exempt)
    {
        Weights weights;
        walk(weights, selection, exempt);
        return weights;
    }

    // A non-model selection's own weapons count selection.number times. Nested models add nothing
    // here but become groups of their own, exempt if an ancestor was or their own categories
    // qualify.
    void walk(Weights &weights, const Selection &selection, bool exempt)
    {
        addWeapons(weights, selection, double(selection.number));
        if (!selection.selections)
            return;
        for (const SelectionPtr &child : *selection.selections) {
            if (!child)
                continue;
            if (child->type == u"model")
                walkModel(*child, exempt || MathhammerLoadout::exemptCategory(*child));
            else
                walk(weights, *child, exempt);
        }
    }

    void walkModel(const Selection &model, bool exempt)
    {
        // A zero or negative count yields no groups, and nested models under it are skipped too.
        if (model.number <= 0)
            return;
        // At least 1, so the even-share division by n below never divides by zero.
        const int n = std::max(1, clampDataCount(double(model.number), QStringLiteral("model count")));
        const std::vector<LoadoutSlot> slots = ModelLoadoutArrangement::slots(model);
        // Maps each picked child selection to the slot that arranges it, so the child's share can
        // be read from that slot's rows.
        QHash<const Selection *, std::size_t> slotOf;
        for (std::size_t s = 0; s < slots.size(); ++s) {
            for (const SelectionPtr &pick : slots[s].picks)
                slotOf.insert(pick.get(), s);
        }

        // Models of equal signature, in the order of their first model.
        std::vector<std::pair<int, int>> classes; // first model, size
        QHash<QString, std::size_t> classOf;
        // For each model, the signature joins its row in every slot, empty past a slot's rows; 5
        // models with rows "a" for models 0–3 and "b" for model 4 give classes (0,4) and (4,1).
        for (int i = 0; i < n; ++i) {
            QStringList parts;
            for (const LoadoutSlot &slot : slots)
                parts.append(std::size_t(i) < slot.rows.size() ? slot.rows[std::size_t(i)].join(u'+') : QString());
            const QString signature = parts.join(u'|');
            const auto found = classOf.find(signature);
            if (found == classOf.end()) {
                classOf.insert(signature, classes.size());
                classes.emplace_back(i, 1);
            } else {
                ++classes[*found].second;
            }
        }

        // Non-model children with a number of at least 1 keep their subtree weights, computed
        // once; nested models become groups at once, so they precede this model's groups.
        std::vector<std::pair<const Selection *, Weights>> children;
        if (model.selections) {
            for (const SelectionPtr &child : *model.selections) {
                if (!child)
                    continue;
                if (child->type == u"model")
                    walkModel(*child, exempt || MathhammerLoadout::exemptCategory(*child));
                else if (child->number >= 1)
                    children.emplace_back(child.get(), subtreeWeapons(*child, exempt));
            }
        }

        int index = 0;
        for (const auto &[first, size] : classes) {
            const double g = size;
            Weights weights;
            addWeapons(weights, model, g);
            for (const auto &[child, childWeights] : children) {
                const double number = double(child->number);
                double share = 0;
                const auto slot = slotOf.find(child);
                if (slot == slotOf.end()) {
                    // A child outside every slot is spread evenly by model count: a child of 3
                    // over 6 models gives a 2-model class a share of 1.
                    share = g * number / n;
                } else {
                    const LoadoutSlot &pool = slots[*slot];
                    const QString key = ModelLoadoutArrangement::itemKey(*child);
                    // All models in a class share a signature, so the first stands for all: share
                    // = g × copies of the key in its row × number / total picks of that key. With
                    // g 4, one copy, number 4 and total 4, the share is 4.
                    const double carriedByFirst = std::size_t(first) < pool.rows.size()
                                                      ? double(pool.rows[std::size_t(first)].count(key))
                                                      : 0.0;
                    double total = 0;
                    for (const SelectionPtr &pick : pool.picks) {
                        if (ModelLoadoutArrangement::itemKey(*pick) == key)
                            total += double(pick->number);
                    }
                    share = total == 0 ? 0 : g * carriedByFirst * number / total;
                }
                if (share <= 0)
                    continue;
                // childWeights cover all number copies of the child, so dividing by number gives
                // one copy's weights before scaling by the share.
                for (const auto &[key, weight] : childWeights)
                    addTo(weights, key, share * weight / number);
            }
            // A class carrying no weapon makes no group and uses no index, so the class indices in
            // ids stay consecutive.
            if (weights.isEmpty())
                continue;
            MathhammerModelGroup group;
            // The id is prefix, model id, "#" and class index; firing looks up modelsLeft under
            // this id.
            group.id = _prefix + model.id + u'#' + QString::number(index);
            group.name = model.name;
            group.models = size;
            group.exempt = exempt;
            group.weapons = std::move(weights);
            _loadout.groups.push_back(std::move(group));
            ++index;
        }
    }

    // A top-level model becomes class groups. Any other member collapses into one single-model
    // group with a "#unit" id holding its subtree's weapons, while models inside it get groups of
    // their own.
    void member(const Selection &selection)
    {
        const bool exempt = MathhammerLoadout::exemptCategory(selection);
        if (selection.type == u"model") {
            walkModel(selection, exempt);
            return;
        }
        Weights weights = subtreeWeapons(selection, exempt);
        if (weights.isEmpty())
            return;
        MathhammerModelGroup group;
        group.id = _prefix + selection.id + QStringLiteral("#unit");
        group.name = selection.name;
        group.models = 1;
        group.exempt = exempt;
        group.weapons = std::move(weights);
        _loadout.groups.push_back(std::move(group));
    }

private:
    MathhammerLoadout &_loadout;
    QString _prefix;
};

} // namespace

// Members are walked in order, so groups follow member order and any null member is skipped.
MathhammerLoadout MathhammerLoadout::of(const SelectionList &members, const QString &prefix)
{
    MathhammerLoadout loadout;
    LoadoutWalker walker(loadout, prefix);
    for (const SelectionPtr &member : members) {
        if (member)
            walker.member(*member);
    }
    return loadout;
}

// Groups are concatenated as they are; for a profile key found in several loadouts, the later
// loadout's profile is kept.
MathhammerLoadout MathhammerLoadout::merge(const std::vector<MathhammerLoadout> &loadouts)
{
    MathhammerLoadout merged;
    for (const MathhammerLoadout &loadout : loadouts) {
        merged.groups.insert(merged.groups.end(), loadout.groups.begin(), loadout.groups.end());
        for (auto it = loadout.profiles.begin(); it != loadout.profiles.end(); ++it)
            merged.profiles.insert(it.key(), it.value());
    }
    return merged;
}

// Sums over every group, exempt or not and regardless of models left; firing divides by this
// total.
double MathhammerLoadout::carried(const QString &key) const
{
    double total = 0;
    for (const MathhammerModelGroup &group : groups)
        total += group.weapons.value(key, 0.0);
    return total;
}

// True when some non-exempt group holds both pistol and other ranged weapons in play; an empty
// inPlay accepts every key.
bool MathhammerLoadout::hasPistolChoice(const std::function<bool(const QString &key)> &inPlay) const
{
    for (const MathhammerModelGroup &group : groups) {
        if (group.exempt)
            continue;
        bool pistol = false;
        bool other = false;
        for (const auto &[key, weight] : group.weapons) {
            const ProfilePtr profile = profiles.value(key);
            if (!profile || !isRanged(*profile) || (inPlay && !inPlay(key)))
                continue;
            (isCloseQuarters(*profile) ? pistol : other) = true;
        }
        if (pistol && other)
            return true;
    }
    return false;
}

MathhammerFiring MathhammerLoadout::firing(const MathhammerFiringInputs &inputs) const
{
    MathhammerFiring result;
    // An empty inputs.inPlay counts every key as in play.
    const auto inPlay = [&inputs](const QString &key) { return !inputs.inPlay || inputs.inPlay(key); };
    OrderedMap<double> fired;
    for (const MathhammerModelGroup &group : groups) {
        const int left = inputs.modelsLeft.value(group.id, group.models);
        // Models left are clamped to 0..models and default to the full group: 5 models with 2 left
        // give 0.4, and a zero-model group gives 0.
        const double fraction = group.models == 0 ? 0.0 : double(std::clamp(left, 0, group.models)) / group.models;
        QSet<QString> dropped;
        if (inputs.ranged && !group.exempt) {
            QStringList pistols;
            QStringList others;
            for (const auto &[key, weight] : group.weapons) {
                const ProfilePtr profile = profiles.value(key);
                if (!profile || !isRanged(*profile) || !inPlay(key))
                    continue;
                (isCloseQuarters(*profile) ? pistols : others).append(key);
            }
            // In the ranged phase, a non-exempt group holding both kinds fires only one kind: the
            // others are dropped when firePistols is set, the pistols otherwise.
            if (!pistols.isEmpty() && !others.isEmpty()) {
                for (const QString &key : inputs.firePistols ? others : pistols)
                    dropped.insert(key);
            }
        }
        // In melee, among in-play melee weapons without extra attacks, only the highest meleeScore
        // fires; a tie keeps the earliest key in group order.
        if (!inputs.ranged) {
            QStringList candidates;
            for (const auto &[key, weight] : group.weapons) {
                const ProfilePtr profile = profiles.value(key);
                if (profile && !isRanged(*profile) && !hasExtraAttacks(*profile) && inPlay(key))
                    candidates.append(key);
            }
            if (candidates.size() >= 2) {
                QString chosen = candidates.front();
                // Each candidate was added only when its profile existed, so these dereferences
                // have a profile to read.
                double best = meleeScore(*profiles.value(chosen));
                for (const QString &key : candidates) {
                    const double score = meleeScore(*profiles.value(key));
                    if (score > best) {
                        best = score;
                        chosen = key;
                    }
                }
                QString chosenName = profiles.value(chosen)->name;
                // Removes the first U+27A4 character from the chosen name, then trims it, before
                // it is reported as the replacement.
                const qsizetype marker = chosenName.indexOf(QChar(0x27A4));
                if (marker >= 0)
                    chosenName.remove(marker, 1);
                chosenName = chosenName.trimmed();
                for (const QString &key : candidates) {
                    if (key == chosen)
                        continue;
                    dropped.insert(key);
                    // When a key is replaced in several groups, the first group's choice is the
                    // one reported.
                    if (!result.replacedBy.contains(key))
                        result.replacedBy.insert(key, chosenName);
                }
            }
        }
        // A dropped weapon records this group's label under its key; every other weapon adds its
        // weight times the surviving fraction to fired.
        for (const auto &[key, weight] : group.weapons) {
            if (dropped.contains(key)) {
                QStringList labels = result.droppedBy.value(key);
                labels.append(groupLabel(group));
                result.droppedBy.insert(key, labels);
            } else {
                addTo(fired, key, weight * fraction);
            }
        }
    }
    // Each requested count is scaled by fired over carried and rounded: count 10, carried 5, fired
    // 2 gives 4. Keys no group carries pass through unchanged.
    for (const auto &[key, count] : inputs.counts) {
        const double total = carried(key);
        if (total > 0)
            result.counts.insert(key, std::llround(double(count) * fired.value(key, 0.0) / total));
        else
            result.counts.insert(key, count);
    }
    return result;
}

double MathhammerLoadout::average(const QString &text)
{
    // "2D6+1" gives 2×7/2+1 = 8 and "D3" gives 2; "D6-4" gives 3.5−4, clamped to 0. Other text
    // gives its first digit run, or 1 when it has none.
    static const QRegularExpression dice =
        compilePattern(u"^\\s*(\\d*)\\s*[dD]\\s*(\\d+)\\s*(?:([+-])\\s*(\\d+))?\\s*$");
    const QRegularExpressionMatch match = dice.match(text);
    if (match.hasMatch()) {
        const double n = match.captured(1).isEmpty() ? 1.0 : match.captured(1).toDouble();
        const double m = match.captured(2).toDouble();
        double k = match.captured(4).isEmpty() ? 0.0 : match.captured(4).toDouble();
        if (match.captured(3) == u"-")
            k = -k;
        return std::max(0.0, n * (m + 1) / 2 + k);
    }
    static const QRegularExpression digits = compilePattern(u"\\d+");
    const QRegularExpressionMatch number = digits.match(text);
    return number.hasMatch() ? number.captured(0).toDouble() : 1.0;
}

double MathhammerLoadout::meleeScore(const Profile &profile)
{
    const std::optional<int> skill = statNumber(profile, QStringLiteral("WS"));
    // WS is clamped to 2..6, so "3+" hits on 4/6 and "1+" counts as 2+; a missing WS hits always.
    const double hit = skill ? (7 - std::clamp(*skill, 2, 6)) / 6.0 : 1.0;
    const int s = statNumber(profile, QStringLiteral("S")).value_or(4);
    // Wound chance against toughness 5: S 10 and up gives 5/6, 6–9 gives 4/6, 5 gives 3/6, 3–4
    // gives 2/6, lower gives 1/6; a missing S counts as 4.
    double wound = 1.0 / 6;
    if (s >= 10)
        wound = 5.0 / 6;
    else if (s >= 6)
        wound = 4.0 / 6;
    else if (s == 5)
        wound = 3.0 / 6;
    else if (s >= 3)
        wound = 2.0 / 6;
    const int a = std::abs(statNumber(profile, QStringLiteral("AP")).value_or(0));
    // Against a 3+ save, AP magnitude a leaves (a+2)/6 unsaved: AP 0 gives 2/6, AP -3 gives 5/6,
    // and 4 or more gives 1.
    const double unsaved = a + 3 > 6 ? 1.0 : (a + 2) / 6.0;
    // A 2, WS 3+, S 5, AP -1, D 1 scores 2 × 4/6 × 3/6 × 3/6 × 1 ≈ 0.33.
    return average(statValue(profile, QStringLiteral("A"))) * hit * wound * unsaved
           * average(statValue(profile, QStringLiteral("D")));
}

bool MathhammerLoadout::isRanged(const Profile &profile)
{
    return std::any_of(profile.characteristics.begin(), profile.characteristics.end(), [](const Characteristic &c) {
        // Case and surrounding spaces are ignored when comparing with "melee"; a profile with no
        // Range characteristic is not ranged.
        return c.name == u"Range" && c.value.trimmed().toLower() != u"melee";
    });
}

bool MathhammerLoadout::isCloseQuarters(const Profile &profile)
{
    const QStringList parts = keywordParts(profile);
    return std::any_of(parts.begin(), parts.end(), [](const QString &part) {
        const QString letters = lettersOnly(part);
        // Matches either keyword whatever its case, spacing or punctuation, in any Keywords
        // characteristic.
        return letters == u"pistol" || letters == u"closequarters";
    });
}

bool MathhammerLoadout::hasExtraAttacks(const Profile &profile)
{
    const QStringList parts = keywordParts(profile);
    return std::any_of(parts.begin(), parts.end(),
                       [](const QString &part) { return lettersOnly(part) == u"extraattacks"; });
}

// A selection whose categories include monster or vehicle, ignoring case and spaces, is exempt;
// firing skips the pistol rule for exempt groups.
bool MathhammerLoadout::exemptCategory(const Selection &selection)
{
    if (!selection.categories)
        return false;
    return std::any_of(selection.categories->begin(), selection.categories->end(), [](const Category &category) {
        const QString name = category.name.trimmed().toLower();
        return name == u"monster" || name == u"vehicle";
    });
}

} // namespace kestrine
