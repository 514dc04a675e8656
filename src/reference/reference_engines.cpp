/*
 * Holds the settings for the two edition engines and builds each engine only when it is first
 * asked for, then hands out that same shared instance on every later call. providerFor maps an
 * edition id to one of the engines, and the three coroutines forward to the matching engine,
 * building it first if needed.
 */
#include "reference/reference_engines.h"

namespace kestrine {

ReferenceEngines::ReferenceEngines(OstrelSettings ostrel, MakerApiSettings maker)
    : _ostrel(std::move(ostrel))
    , _maker(std::move(maker))
{
}

std::shared_ptr<StratagemService> ReferenceEngines::tenthEdition()
{
    // The first call builds the engine from the stored settings, and every later call returns the
    // same pointer, so all callers share one engine and its state.
    if (!_tenth)
        _tenth = std::make_shared<StratagemService>(_ostrel);
    return _tenth;
}

std::shared_ptr<Dump40kReferenceService> ReferenceEngines::eleventhEdition()
{
    if (!_eleventh)
        _eleventh = std::make_shared<Dump40kReferenceService>(_maker);
    return _eleventh;
}

std::shared_ptr<ReferenceDataProvider> ReferenceEngines::providerFor(const QString &editionId)
{
    if (editionId == u"wh40k-10e")
        return tenthEdition();
    if (editionId == u"wh40k-11e")
        return eleventhEdition();
    // Any other id, the empty one included, gives null, so callers must check the result.
    return nullptr;
}

QCoro::Task<std::shared_ptr<const Json>> ReferenceEngines::fetchAndProcess10thEdition()
{
    const std::shared_ptr<StratagemService> engine = tenthEdition();
    TableMap tables = co_await engine->fetchAndProcessData();
    co_return tables;
}

QCoro::Task<bool> ReferenceEngines::check11thEditionUpdate()
{
    const std::shared_ptr<Dump40kReferenceService> engine = eleventhEdition();
    // The result is the engine's own report of whether it refreshed.
    const bool refreshed = co_await engine->checkForRemoteVersionUpdate();
    co_return refreshed;
}

QCoro::Task<bool> ReferenceEngines::check10thEditionVersion()
{
    const std::shared_ptr<StratagemService> engine = tenthEdition();
    const bool refreshed = co_await engine->checkForRemoteVersionUpdate();
    co_return refreshed;
}

} // namespace kestrine
