/*
 * Defines the rules logging category; by default it shows info messages and above and hides debug
 * ones.
 */
#include "rules/engine/rules_logging.h"

namespace kestrine {

Q_LOGGING_CATEGORY(lcRules, "kestrine.rules", QtInfoMsg)

} // namespace kestrine
