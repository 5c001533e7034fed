// Whether the fix of a position report from gpsd is one to hand on.
#pragma once

#include <gps.h>

namespace gpsapi {

// A fix of at least two dimensions whose position is on the globe and whose
// speed can be. A position off the globe or a negative speed makes a faulty
// report, not a fix; a speed gpsd did not give (NaN) is fine.
bool IsUsableFix(const gps_fix_t& fix);

}  // namespace gpsapi
