/*
 * Turns a floating count from data into an int in 0 up to the dice flat bound, logging each clamp.
 */
#include "calculator/calculator_limits.h"

#include "dice/dice_limits.h"

#include "foundation/logging_service.h"

#include <cmath>

namespace kestrine {

int clampDataCount(double value, const QString &what)
{
    if (std::isnan(value))
        return 0;
    const double bound = dice::kMaxFlatValue;
    // In range the fraction is dropped, so 2.7 gives 2; infinities fall through to the clamp.
    if (value >= 0 && value <= bound)
        return int(value);
    const int clamped = value < 0 ? 0 : dice::kMaxFlatValue;
    LoggingService::warning(QStringLiteral("Mathhammer: ") + what + u' ' + QString::number(value, 'g', 12)
                            + QStringLiteral(" clamped to ") + QString::number(clamped));
    return clamped;
}

} // namespace kestrine
