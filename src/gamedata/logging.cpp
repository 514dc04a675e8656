#include "gamedata/logging.h"

namespace kestrine {

// Debug lines are off unless enabled through QT_LOGGING_RULES, as the root level is info.
Q_LOGGING_CATEGORY(lcGameData, "kestrine.gamedata", QtInfoMsg)

} // namespace kestrine
