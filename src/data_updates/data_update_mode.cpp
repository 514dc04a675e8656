#include "data_updates/data_update_mode.h"

namespace kestrine {

QString DataUpdateMode::normalize(const Json &stored)
{
    if (stored.is_string()) {
        const std::string value = stored.get<std::string>();
        if (value == "ask" || value == "off")
            return QString::fromStdString(value);
    }
    return QStringLiteral("auto");
}

} // namespace kestrine
