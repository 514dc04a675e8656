#include "gamedata/catalogue_service.h"

namespace kestrine {

QCoro::Task<std::optional<QString>> CatalogueService::readCatalogueRaw(QString)
{
    co_return std::nullopt;
}

} // namespace kestrine
