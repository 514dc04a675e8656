#pragma once

#include "gamedata/game_profile.h"
#include "rules/reference_records.h"

#include <memory>
#include <optional>

namespace kestrine {

// The catalogue-derived providers, one per game system; registered by their owner. While none is
// registered, catalogue-derived sources answer the empty provider.
class CatalogueReferenceProviderFactory
{
public:
    virtual ~CatalogueReferenceProviderFactory() = default;
    virtual std::shared_ptr<ReferenceDataProvider> forSystem(const QString &systemId) = 0;
};

// The per-game labels of the reference pages.
struct ReferenceTerms final
{
    GameProfile profile;

    [[nodiscard]] QString rules() const;
    [[nodiscard]] QString upgrades() const;
    [[nodiscard]] QString subfactions() const;
    [[nodiscard]] bool hasSubfactions() const;
    [[nodiscard]] QString subfactionRules() const;
    [[nodiscard]] QString factionRules() const;
    [[nodiscard]] QString searchHint() const;
    [[nodiscard]] QString points(int value) const;
};

// The name of a kind as cache keys spell it ("ostrel", "dump40k", "catalogueDerived", "none").
[[nodiscard]] QString referenceKindName(ReferenceKind kind);

// Which source answers reference queries for a game system or an edition.
class EditionReferenceSource final
{
public:
    explicit EditionReferenceSource(Edition edition, std::optional<GameProfile> gameProfile = std::nullopt,
                                    std::optional<QString> systemId = std::nullopt);
    static EditionReferenceSource forSystemId(const QString &systemId);

    [[nodiscard]] const Edition &edition() const { return _edition; }
    [[nodiscard]] const std::optional<GameProfile> &gameProfile() const { return _gameProfile; }
    [[nodiscard]] const std::optional<QString> &systemId() const { return _systemId; }

    [[nodiscard]] ReferenceKind kind() const;
    // The stored profile, else the built-in profile of the edition.
    [[nodiscard]] GameProfile profile() const;
    [[nodiscard]] bool isAvailable() const;
    [[nodiscard]] QString cacheKey() const;
    [[nodiscard]] ReferenceTerms terms() const { return {profile()}; }
    [[nodiscard]] QString unavailableMessage() const;

    // The provider of the kind: the table engines of the registered ReferenceProviders, the
    // catalogue-derived provider of the system, or the empty provider.
    [[nodiscard]] std::shared_ptr<ReferenceDataProvider> provider() const;
    [[nodiscard]] bool hasCoreRules() const { return provider()->hasCoreRules(); }

private:
    Edition _edition;
    std::optional<GameProfile> _gameProfile;
    std::optional<QString> _systemId;
};

namespace ReferenceSourceResolver {

// The source of the active game system; the default edition's when no controller is registered.
[[nodiscard]] EditionReferenceSource forActiveEdition();
// The source the reference tab shows: the installed pick of the registered
// ReferenceGameSelection, else the active source, or an installed source with a reference when
// the active one is not installed.
[[nodiscard]] EditionReferenceSource forReferenceTab();

} // namespace ReferenceSourceResolver

} // namespace kestrine
