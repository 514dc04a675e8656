#include "gamedata/logging.h"

namespace kestrine {

Q_LOGGING_CATEGORY(lcGameData, "kestrine.gamedata")

} // namespace kestrine
