// UTF-8 to UTF-16 and back for the names and texts the program passes to
// the platform.
#pragma once

#include <string>

namespace platform {

// A byte that does not start a valid UTF-8 sequence stands for itself (Latin-1).
std::u16string Widen(const std::string& utf8);
// A lone surrogate is written as its own three bytes.
std::string Narrow(const std::u16string& utf16);

}  // namespace platform
