/*
 * Carries dice-calculator launch arguments between a struct and the QVariantMap that navigation
 * takes, and picks the route to open. open asks the game profile which calculator kind applies.
 * The qv calculator gets the small map that qvCalculatorArgs builds. Otherwise, unless the
 * calculator already tops the root navigator outside the shell, mathhammerArgs assembles the
 * arguments and their toVariant map goes to validated navigation. fromVariant is the reverse path:
 * each key is read back through typed lookups that fall back to defaults.
 */
#include "calculator/mathhammer_launcher.h"
#include "viewer/profile_table.h"

#include "shell/navigation_service.h"
#include "shell/route_names.h"

#include "gamedata/game_profile.h"

#include "foundation/logging_service.h"

namespace kestrine {

namespace {

// toVariant and fromVariant share these keys, so both sides spell each map entry the same way.
const QString kSelection = QStringLiteral("selection");
const QString kWeaponProfiles = QStringLiteral("weaponProfiles");
const QString kProfileCounts = QStringLiteral("profileCounts");
const QString kMembers = QStringLiteral("members");
const QString kAttackerCandidates = QStringLiteral("attackerCandidates");
const QString kOpenedFromOpponent = QStringLiteral("openedFromOpponent");
const QString kOtherList = QStringLiteral("otherList");
const QString kPinOpponentList = QStringLiteral("pinOpponentList");
const QString kOpponentList = QStringLiteral("opponentList");
const QString kSessionTargets = QStringLiteral("sessionTargets");
const QString kRefillTargets = QStringLiteral("refillTargets");
const QString kGameSystemId = QStringLiteral("gameSystemId");

// An absent key, or a value that cannot convert to T, gives a default-constructed T (a null
// pointer, an empty list or an empty function), so a malformed entry loses only that argument.
template <typename T> T valueOf(const QVariantMap &map, const QString &key)
{
    const auto found = map.find(key);
    if (found == map.end() || !found->canConvert<T>())
        return T{};
    return found->value<T>();
}

// Only a stored bool true counts. A string "true" or the integer 1 reads as false here, although
// QVariant::toBool would accept both.
bool flagOf(const QVariantMap &map, const QString &key)
{
    const auto found = map.find(key);
    return found != map.end() && found->typeId() == QMetaType::Bool && found->toBool();
}

// Outside the tab shell the validated navigation sees no current route; the root navigator's top
// route tells whether the calculator is showing.
bool alreadyOnCalculatorOutsideShell()
{
    // Inside the shell this always answers false, so open goes on to validated navigation.
    if (NavigationService::nestedIdIfInShell())
        return false;
    Navigator *root = NavigationService::navigatorFor(std::nullopt);
    // A missing root navigator counts as not being on the calculator.
    return root && root->topRouteName() == routes::mathhammer;
}

} // namespace

QVariantMap MathhammerLaunchArgs::toVariant() const
{
    QVariantMap map;
    map.insert(kSelection, QVariant::fromValue(selection));
    map.insert(kWeaponProfiles, QVariant::fromValue(weaponProfiles));
    map.insert(kProfileCounts, QVariant::fromValue(profileCounts));
    // Optional values are inserted only when set, so fromVariant's contains checks can tell an
    // unset members list from an empty one.
    if (members)
        map.insert(kMembers, QVariant::fromValue(*members));
    map.insert(kAttackerCandidates, QVariant::fromValue(attackerCandidates));
    // Flags are written only when true; flagOf reads an absent key as false, which round-trips the
    // same value.
    if (openedFromOpponent)
        map.insert(kOpenedFromOpponent, true);
    if (otherList)
        map.insert(kOtherList, QVariant::fromValue(otherList));
    if (pinOpponentList)
        map.insert(kPinOpponentList, true);
    if (opponentList)
        map.insert(kOpponentList, QVariant::fromValue(opponentList));
    // An empty target list is left out; valueOf then rebuilds it as an empty vector.
    if (!sessionTargets.empty())
        map.insert(kSessionTargets, QVariant::fromValue(sessionTargets));
    if (refillTargets)
        map.insert(kRefillTargets, QVariant::fromValue(refillTargets));
    if (gameSystemId)
        map.insert(kGameSystemId, *gameSystemId);
    return map;
}

std::optional<MathhammerLaunchArgs> MathhammerLaunchArgs::fromVariant(const QVariant &arguments)
{
    // Only a QVariantMap is accepted; a QVariantHash or any other variant gives none.
    if (arguments.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = arguments.toMap();
    MathhammerLaunchArgs args;
    args.selection = valueOf<SelectionPtr>(map, kSelection);
    // The selection is the one required argument: a missing one, a null one or one with an empty
    // id rejects the whole map.
    if (!args.selection || args.selection->id.isEmpty())
        return std::nullopt;
    args.weaponProfiles = valueOf<ProfileList>(map, kWeaponProfiles);
    args.profileCounts = valueOf<ProfileCounts>(map, kProfileCounts);
    // The contains check keeps members unset when the key is absent, whereas a present value of
    // the wrong type gives an engaged, empty list.
    if (map.contains(kMembers))
        args.members = valueOf<SelectionList>(map, kMembers);
    args.attackerCandidates = valueOf<AttackerCandidates>(map, kAttackerCandidates);
    args.openedFromOpponent = flagOf(map, kOpenedFromOpponent);
    args.otherList = valueOf<ArmyListPtr>(map, kOtherList);
    args.pinOpponentList = flagOf(map, kPinOpponentList);
    args.opponentList = valueOf<ArmyListPtr>(map, kOpponentList);
    args.sessionTargets = valueOf<std::vector<Json>>(map, kSessionTargets);
    args.refillTargets = valueOf<RefillTargets>(map, kRefillTargets);
    // toString converts a non-string value or yields empty text, so a present key always gives an
    // engaged id.
    if (map.contains(kGameSystemId))
        args.gameSystemId = map.value(kGameSystemId).toString();
    return args;
}

bool MathhammerLauncher::isAvailableFor(const std::optional<QString> &gameSystemId)
{
    // The calculator counts as available for any game profile whose damage-calculator kind is not
    // none.
    return GameProfiles::forSystemId(gameSystemId).damageCalcKind != DamageCalcKind::none;
}

MathhammerLaunchArgs MathhammerLauncher::mathhammerArgs(AttackerCandidates candidates,
                                                        const std::optional<QString> &gameSystemId,
                                                        const GroupedProfiles &grouped, const SelectionPtr &selection,
                                                        MathhammerOpenOptions options)
{
    MathhammerLaunchArgs args;
    args.selection = selection;
    args.weaponProfiles = uniqueByProfileKey(grouped.weapons);
    args.profileCounts = orderedCounts(grouped);
    // options is taken by value, so its lists, pointers and functions are moved rather than
    // copied.
    args.members = std::move(options.members);
    args.attackerCandidates = std::move(candidates);
    args.openedFromOpponent = options.openedFromOpponent;
    args.otherList = std::move(options.otherList);
    args.pinOpponentList = options.pinOpponentList;
    args.opponentList = std::move(options.opponentList);
    args.sessionTargets = std::move(options.initialTargets);
    args.refillTargets = std::move(options.refillTargets);
    args.gameSystemId = gameSystemId;
    return args;
}

QVariantMap MathhammerLauncher::qvCalculatorArgs(const std::optional<QString> &gameSystemId,
                                                 const ArmyListPtr &list, const SelectionPtr &selection)
{
    QVariantMap map;
    map.insert(kSelection, QVariant::fromValue(selection));
    // A missing game system is written as empty text, so this key is always present in the qv map.
    map.insert(kGameSystemId, gameSystemId.value_or(QString()));
    const QString label = GameProfiles::forSystemId(gameSystemId).subfactionHostName;
    // Without a force-options label or a list, the map carries only the selection and the system
    // id.
    if (label.isEmpty() || !list)
        return map;
    // The first top-level selection, searching forces in order, whose name contains the label
    // (case-sensitive substring) becomes "forceOptions"; nested selections are not searched.
    for (const ForcePtr &force : list->forces()) {
        for (const SelectionPtr &top : force->selections) {
            if (top->name.contains(label)) {
                map.insert(QStringLiteral("forceOptions"), QVariant::fromValue(top));
                return map;
            }
        }
    }
    return map;
}

void MathhammerLauncher::open(AttackerCandidates candidates, const std::optional<QString> &gameSystemId,
                              const GroupedProfiles &grouped, const ArmyListPtr &list, const SelectionPtr &selection,
                              MathhammerOpenOptions options)
{
    // The qv calculator path uses only the list, the selection and the system id; candidates,
    // grouped profiles and options are dropped.
    if (GameProfiles::forSystemId(gameSystemId).damageCalcKind == DamageCalcKind::qvCalculator) {
        NavigationService::toNamed(routes::qvCalculator, qvCalculatorArgs(gameSystemId, list, selection));
        return;
    }
    // When the calculator is already showing, open logs and returns before building any arguments,
    // so candidates and options are simply discarded.
    if (alreadyOnCalculatorOutsideShell()) {
        LoggingService::info(QStringLiteral("Navigating to: /mathhammer (with arguments)"));
        LoggingService::warning(QStringLiteral("Already on /mathhammer, skipping navigation"));
        return;
    }
    const MathhammerLaunchArgs args =
        mathhammerArgs(std::move(candidates), gameSystemId, grouped, selection, std::move(options));
    NavigationService::toNamedWithValidation(args.toVariant());
}

} // namespace kestrine
