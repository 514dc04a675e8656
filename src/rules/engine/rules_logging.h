/*
 * Declares the rules logging category so that any file including this header can log through it.
 */
#pragma once

#include <QLoggingCategory>

namespace kestrine {

Q_DECLARE_LOGGING_CATEGORY(lcRules)

} // namespace kestrine
