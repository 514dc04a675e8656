/*
 * Resolves which reference provider answers queries for a game system or edition, and supplies the
 * per-game wording of the reference pages. An EditionReferenceSource holds an edition plus an
 * optional game profile and system id. kind() is taken from the stored profile when there is one,
 * otherwise from whether the edition is the 11th, and availability, cache key, provider and
 * message all branch on that kind. Providers are looked up in the service registry on every call,
 * and a source falls back to the empty provider when nothing is registered.
 */
#include "reference/edition_reference_source.h"

#include "app/app_controller.h"
#include "app/app_services.h"
#include "foundation/services.h"
#include "rules/reference/empty_reference_provider.h"

namespace kestrine {

namespace {

bool isEleventh(const Edition &edition)
{
    // Both the id and the known flag must hold. An unknown edition carrying the 11th id therefore
    // counts as not eleventh, so kind() and profile() treat it as 10th edition.
    return edition.id == u"wh40k-11e" && !edition.isUnknown;
}

std::shared_ptr<ReferenceDataProvider> orEmpty(std::shared_ptr<ReferenceDataProvider> provider)
{
    // Callers never get a null provider: a null result from a registry or factory becomes the
    // empty provider.
    return provider ? provider : EmptyReferenceProvider::instance();
}

std::shared_ptr<ReferenceDataProvider> engineFor(const QString &editionId)
{
    // With no ReferenceProviders registered, the lookup gets null and the empty provider is
    // returned.
    auto *providers = Services::tryFind<ReferenceProviders>();
    return orEmpty(providers ? providers->providerFor(editionId) : nullptr);
}

} // namespace

QString ReferenceTerms::rules() const
{
    return profile.isWh40k() ? QStringLiteral("Core Rules") : QStringLiteral("Rules");
}

QString ReferenceTerms::upgrades() const
{
    // The term is pluralised only by appending "s", e.g. "Enhancement" gives "Enhancements".
    return profile.enhancementTerm + u's';
}

QString ReferenceTerms::subfactions() const
{
    return profile.subfactionTerm + u's';
}

bool ReferenceTerms::hasSubfactions() const
{
    // An empty subfaction term marks a game without subfactions; subfactions() would then give
    // just "s".
    return !profile.subfactionTerm.isEmpty();
}

QString ReferenceTerms::subfactionRules() const
{
    return profile.isWh40k() ? QStringLiteral("Detachment Rules") : QStringLiteral("Abilities");
}

QString ReferenceTerms::factionRules() const
{
    return profile.isWh40k() ? QStringLiteral("Army Rules") : profile.catalogueTerm + QStringLiteral(" Ability");
}

QString ReferenceTerms::searchHint() const
{
    if (profile.isWh40k())
        return QStringLiteral("Search rules, units, stratagems...");
    // Non-40k games show their upgrade term in lower case, e.g. "Upgrade" gives "Search rules,
    // units, upgrades...".
    return QStringLiteral("Search rules, units, ") + (profile.enhancementTerm + u's').toLower() + QStringLiteral("...");
}

QString ReferenceTerms::points(int value) const
{
    // e.g. 85 with a unit of "pts" gives "85 pts".
    return QString::number(value) + u' ' + profile.pointsUnit;
}

QString referenceKindName(ReferenceKind kind)
{
    switch (kind) {
    case ReferenceKind::ostrel:
        return QStringLiteral("ostrel");
    case ReferenceKind::dump40k:
        return QStringLiteral("dump40k");
    case ReferenceKind::catalogueDerived:
        return QStringLiteral("catalogueDerived");
    case ReferenceKind::none:
        break;
    }
    // The none value, and any value outside the listed cases, fall through to "none".
    return QStringLiteral("none");
}

EditionReferenceSource::EditionReferenceSource(Edition edition, std::optional<GameProfile> gameProfile,
                                               std::optional<QString> systemId)
    : _edition(std::move(edition))
    , _gameProfile(std::move(gameProfile))
    , _systemId(std::move(systemId))
{
}

EditionReferenceSource EditionReferenceSource::forSystemId(const QString &systemId)
{
    GameProfile profile = GameProfiles::forSystemId(systemId);
    Edition edition = profile.edition;
    return EditionReferenceSource(std::move(edition), std::move(profile), systemId);
}

ReferenceKind EditionReferenceSource::kind() const
{
    // A stored profile decides the kind outright, whatever the edition id would give.
    if (_gameProfile)
        return _gameProfile->referenceKind;
    return isEleventh(_edition) ? ReferenceKind::dump40k : ReferenceKind::ostrel;
}

GameProfile EditionReferenceSource::profile() const
{
    if (_gameProfile)
        return *_gameProfile;
    return isEleventh(_edition) ? GameProfiles::wh40k11e() : GameProfiles::wh40k10e();
}

bool EditionReferenceSource::isAvailable() const
{
    switch (kind()) {
    case ReferenceKind::ostrel:
    case ReferenceKind::dump40k:
        return true;
    case ReferenceKind::catalogueDerived:
        // Catalogue-derived data is built per system, so without a non-empty system id there is
        // nothing to build it from.
        return _systemId && !_systemId->isEmpty();
    case ReferenceKind::none:
        break;
    }
    return false;
}

QString EditionReferenceSource::cacheKey() const
{
    const ReferenceKind own = kind();
    // Catalogue-derived caches are scoped by system id, empty when absent; the other kinds are
    // scoped by edition id. e.g. dump40k with edition "wh40k-11e" gives "dump40k:wh40k-11e".
    const QString scope = own == ReferenceKind::catalogueDerived ? _systemId.value_or(QString()) : _edition.id;
    return referenceKindName(own) + u':' + scope;
}

QString EditionReferenceSource::unavailableMessage() const
{
    // Only non-40k profiles name the game in the message; 40k profiles and sources without a
    // profile use the edition label below.
    if (_gameProfile && !_gameProfile->isWh40k()) {
        if (kind() == ReferenceKind::catalogueDerived)
            return QStringLiteral("Reference for ") + _gameProfile->name + QStringLiteral(" is coming soon.");
        return QStringLiteral("No reference data is available for ") + _gameProfile->name + u'.';
    }
    // e.g. a label of "11th" gives "Reference data for 11th edition is coming soon."; with no
    // label the message says "this edition".
    const QString edition = _edition.label.isEmpty() ? QStringLiteral("this edition") : _edition.label + QStringLiteral(" edition");
    return QStringLiteral("Reference data for ") + edition + QStringLiteral(" is coming soon.");
}

std::shared_ptr<ReferenceDataProvider> EditionReferenceSource::provider() const
{
    switch (kind()) {
    case ReferenceKind::ostrel:
        // The ostrel kind always uses the engine registered for the 10th edition's id, and dump40k
        // the 11th's, whatever edition this source holds.
        return engineFor(Edition::tenth().id);
    case ReferenceKind::dump40k:
        return engineFor(Edition::eleventh().id);
    case ReferenceKind::catalogueDerived:
        // The factory is asked only when there is a non-empty system id; without that id or a
        // factory, the source answers the empty provider.
        if (_systemId && !_systemId->isEmpty()) {
            if (auto *factory = Services::tryFind<CatalogueReferenceProviderFactory>())
                return orEmpty(factory->forSystem(*_systemId));
        }
        break;
    case ReferenceKind::none:
        break;
    }
    return EmptyReferenceProvider::instance();
}

namespace ReferenceSourceResolver {

EditionReferenceSource forActiveEdition()
{
    // With a controller, the source is built from the active game system id, game profile
    // included. Otherwise only the default edition is given, so kind() and profile() derive from
    // that edition alone.
    if (auto *controller = Services::tryFind<AppController>())
        return EditionReferenceSource::forSystemId(controller->activeGameSystemId.value());
    return EditionReferenceSource(EditionUtils::defaultEdition());
}

} // namespace ReferenceSourceResolver

} // namespace kestrine
