/*
 * Tests how game system ids resolve to editions and reference data. EditionUtils parses ids.
 * EditionReferenceSource derives the reference kind, availability, cache key, unavailable message,
 * terms and provider from an edition, an optional profile and a system id. ReferenceTerms supplies
 * profile-specific labels. Providers are looked up in the Services registry: a ReferenceProviders
 * engine set for the wh40k editions and a CatalogueReferenceProviderFactory for catalogue-derived
 * systems, with EmptyReferenceProvider as the fallback. ScopedServices limits each test's
 * registrations to that test.
 */
#include "reference/edition_reference_source.h"
#include "reference/reference_engines.h"

#include "foundation/services.h"
#include "rules/reference/empty_reference_provider.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

TEST(EditionUtils, EditionOfSystemIds)
{
    // baseIdOf lower-cases the id and drops a trailing "_..." part. An id containing both edition
    // markers resolves to eleventh, while empty and unrelated ids are unknown.
    const QList<std::tuple<QString, QString, Edition>> cases{
        {u"wh40k-11e_main"_s, u"wh40k-11e"_s, Edition::eleventh()},
        {u"WH40K-10E_dev"_s, u"wh40k-10e"_s, Edition::tenth()},
        {u"x-wh40k-10e-wh40k-11e"_s, u"x-wh40k-10e-wh40k-11e"_s, Edition::eleventh()},
        {u""_s, u""_s, Edition::unknown()},
        {u"quorvane_main"_s, u"quorvane"_s, Edition::unknown()},
    };
    for (const auto &[id, base, edition] : cases) {
        EXPECT_EQ(EditionUtils::baseIdOf(id), base) << id.toStdString();
        EXPECT_EQ(EditionUtils::editionFor(id), edition) << id.toStdString();
    }
    EXPECT_EQ(EditionUtils::defaultEdition(), Edition::tenth());
    // Equality and hashing ignore the label, so a relabelled edition still equals and hashes like
    // the original.
    Edition relabelled = Edition::eleventh();
    relabelled.label = u"Eleventh"_s;
    EXPECT_EQ(relabelled, Edition::eleventh()) << "labels do not count";
    EXPECT_EQ(qHash(relabelled), qHash(Edition::eleventh()));
    // The unknown edition differs from an Edition whose fields are all empty or false.
    EXPECT_FALSE((Edition::unknown() == Edition{{}, {}, {}, false, false}));
}

struct SourceCase
{
    const char *name;
    EditionReferenceSource source;
    ReferenceKind kind;
    bool available;
    QString cacheKey;
    QString message;
};

TEST(EditionReferenceSource, KindAvailabilityKeyAndMessage)
{
    GameProfile catalogueProfile = GameProfiles::generic(u"abc"_s);
    catalogueProfile.referenceKind = ReferenceKind::catalogueDerived;
    // The cache key is always "<kind>:<base id>". An edition given alone still has an ostrel or
    // dump40k kind and is available with an edition-only key. An unrecognised system gets kind
    // none and is unavailable, and a catalogue-derived source needs a non-empty id to be
    // available.
    const QList<SourceCase> cases{
        {"10th system", EditionReferenceSource::forSystemId(u"wh40k-10e"_s), ReferenceKind::ostrel, true,
         u"ostrel:wh40k-10e"_s, u"Reference data for 10th edition is coming soon."_s},
        {"11th edition alone", EditionReferenceSource(Edition::eleventh()), ReferenceKind::dump40k, true,
         u"dump40k:wh40k-11e"_s, u"Reference data for 11th edition is coming soon."_s},
        {"unknown edition alone", EditionReferenceSource(Edition::unknown()), ReferenceKind::ostrel, true, u"ostrel:"_s,
         u"Reference data for this edition is coming soon."_s},
        {"unrecognised system", EditionReferenceSource::forSystemId(u"acme-skirmish"_s), ReferenceKind::none, false,
         u"none:"_s, u"No reference data is available for "_s + GameProfiles::generic(u"acme-skirmish"_s).name + u'.'},
        {"catalogue-derived, empty id", EditionReferenceSource(Edition::unknown(), catalogueProfile, u""_s),
         ReferenceKind::catalogueDerived, false, u"catalogueDerived:"_s,
         u"Reference for "_s + catalogueProfile.name + u" is coming soon."_s},
        {"catalogue-derived", EditionReferenceSource(Edition::unknown(), catalogueProfile, u"abc"_s),
         ReferenceKind::catalogueDerived, true, u"catalogueDerived:abc"_s,
         u"Reference for "_s + catalogueProfile.name + u" is coming soon."_s},
    };
    for (const SourceCase &c : cases) {
        EXPECT_EQ(c.source.kind(), c.kind) << c.name;
        EXPECT_EQ(c.source.isAvailable(), c.available) << c.name;
        EXPECT_EQ(c.source.cacheKey(), c.cacheKey) << c.name;
        EXPECT_EQ(c.source.unavailableMessage(), c.message) << c.name;
    }
    EXPECT_EQ(EditionReferenceSource(Edition::eleventh()).profile(), GameProfiles::wh40k11e());
}

TEST(ReferenceTerms, LabelsOfAProfile)
{
    // Terms come from the source's profile; points(85) gives "85 pts". The quorvane profile uses
    // its own labels, and a generic profile reports no subfactions.
    const ReferenceTerms wh40k = EditionReferenceSource(Edition::tenth()).terms();
    EXPECT_EQ(wh40k.rules(), u"Core Rules"_s);
    EXPECT_EQ(wh40k.upgrades(), u"Enhancements"_s);
    EXPECT_EQ(wh40k.subfactions(), u"Detachments"_s);
    EXPECT_EQ(wh40k.factionRules(), u"Army Rules"_s);
    EXPECT_EQ(wh40k.searchHint(), u"Search rules, units, stratagems..."_s);
    EXPECT_EQ(wh40k.points(85), u"85 pts"_s);
    const ReferenceTerms quorvane{GameProfiles::quorvane()};
    EXPECT_EQ(quorvane.rules(), u"Rules"_s);
    EXPECT_EQ(quorvane.subfactionRules(), u"Abilities"_s);
    EXPECT_EQ(quorvane.factionRules(), u"Faction Ability"_s);
    EXPECT_EQ(quorvane.searchHint(), u"Search rules, units, upgrades..."_s);
    EXPECT_TRUE(quorvane.hasSubfactions());
    EXPECT_FALSE(ReferenceTerms{GameProfiles::generic(u"x"_s)}.hasSubfactions());
}

// Keeps one provider per system id, so repeated calls return the same pointer. The test relies on
// this to show which id the source passed to the factory.
class CountingFactory final : public CatalogueReferenceProviderFactory
{
public:
    std::shared_ptr<ReferenceDataProvider> forSystem(const QString &systemId) override
    {
        std::shared_ptr<EmptyReferenceProvider> &provider = bySystem[systemId];
        if (!provider)
            provider = std::make_shared<EmptyReferenceProvider>();
        return provider;
    }
    QHash<QString, std::shared_ptr<EmptyReferenceProvider>> bySystem;
};

TEST(EditionReferenceSource, ProviderOfEachKind)
{
    ScopedServices services;
    const auto empty = EmptyReferenceProvider::instance();
    GameProfile catalogueProfile = GameProfiles::generic(u"abc"_s);
    catalogueProfile.referenceKind = ReferenceKind::catalogueDerived;
    const EditionReferenceSource catalogue(Edition::unknown(), catalogueProfile, u"abc"_s);

    // Nothing is registered yet, so both sources fall back to the shared empty provider.
    EXPECT_EQ(EditionReferenceSource::forSystemId(u"wh40k-10e"_s).provider(), empty) << "no engines registered";
    EXPECT_EQ(catalogue.provider(), empty) << "no catalogue factory registered yet";

    auto engines = std::make_shared<ReferenceEngines>();
    Services::add<ReferenceProviders>(engines);
    auto factory = std::make_shared<CountingFactory>();
    Services::add<CatalogueReferenceProviderFactory>(factory);

    // The "_main" suffix still resolves to the tenth-edition engine. An edition-only source
    // reaches the same eleventh-edition engine as its system id.
    const auto tenth = EditionReferenceSource::forSystemId(u"wh40k-10e_main"_s).provider();
    const auto eleventh = EditionReferenceSource::forSystemId(u"wh40k-11e"_s).provider();
    EXPECT_EQ(tenth, engines->tenthEdition());
    EXPECT_EQ(eleventh, engines->eleventhEdition());
    EXPECT_NE(tenth, eleventh);
    EXPECT_EQ(EditionReferenceSource(Edition::eleventh()).provider(), eleventh);
    EXPECT_TRUE(EditionReferenceSource(Edition::eleventh()).hasCoreRules());

    // Even with a factory registered, an unrecognised system and a catalogue source with an empty
    // id both get the empty provider.
    const auto unrecognised = EditionReferenceSource::forSystemId(u"acme-skirmish"_s);
    EXPECT_EQ(unrecognised.provider(), empty);
    EXPECT_FALSE(unrecognised.hasCoreRules());
    EXPECT_EQ(EditionReferenceSource(Edition::unknown(), catalogueProfile, u""_s).provider(), empty);
    const auto derived = catalogue.provider();
    // Both catalogue sources get the factory's cached provider for "abc", which shows the lookup
    // is keyed by system id.
    EXPECT_EQ(derived, factory->bySystem.value(u"abc"_s));
    EXPECT_EQ(catalogue.provider(), EditionReferenceSource(Edition::unknown(), catalogueProfile, u"abc"_s).provider());
}

TEST(ReferenceSourceResolver, DefaultEditionWithoutController)
{
    ScopedServices services;
    // With no controller registered, the resolver falls back to the default tenth edition, with no
    // profile and no system id.
    const EditionReferenceSource source = ReferenceSourceResolver::forActiveEdition();
    EXPECT_EQ(source.edition(), Edition::tenth());
    EXPECT_FALSE(source.gameProfile().has_value());
    EXPECT_FALSE(source.systemId().has_value());
}

} // namespace
} // namespace kestrine::test
