// The camera module's side of its media helper (media.h): found beside this
// module, loaded at the first call and kept for the rest of the run, since
// GStreamer cannot be unloaded once started.
#pragma once

#include "modules/lensgrab/media.h"

#include <string>

namespace lensgrab {

// The helper's table, or null with the reason in `error` when the helper or a
// library it needs cannot be loaded (a later call tries again).
const LensgrabMedia* LoadMedia(std::string& error);

}  // namespace lensgrab
