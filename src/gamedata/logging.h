/*
 * Declares lcGameData, the game-data logging category that logging.cpp defines.
 */
#pragma once

#include <QLoggingCategory>

namespace kestrine {

Q_DECLARE_LOGGING_CATEGORY(lcGameData)

} // namespace kestrine
