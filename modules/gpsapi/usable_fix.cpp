/*
 * Accepts a fix only when it has at least a 2D mode and a finite position within ±90 and ±180
 * degrees.
 */
#include "modules/gpsapi/usable_fix.h"

#include <cmath>

namespace gpsapi {

bool IsUsableFix(const gps_fix_t& fix)
{
    const bool onTheGlobe = std::isfinite(fix.latitude) && std::isfinite(fix.longitude) && fix.latitude >= -90.0 &&
                            fix.latitude <= 90.0 && fix.longitude >= -180.0 && fix.longitude <= 180.0;
    // A NaN speed passes, because the comparison is false for NaN.
    const bool speedPossible = !(fix.speed < 0.0);
    return fix.mode >= MODE_2D && onTheGlobe && speedPossible;
}

}  // namespace gpsapi
