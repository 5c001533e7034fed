// SplitString at the delimiter given by the first byte: the pieces joined with
// the delimiter give back the text, less at most one trailing delimiter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/text_helpers.h"

namespace {
void Check(bool ok)
{
    if (!ok)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char delim = static_cast<char>(data[0]);
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const StringArray pieces = SplitString(text, delim);
    const std::size_t n = static_cast<std::size_t>(CountChar(text, std::string(1, delim)));

    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            joined += delim;
        joined += pieces[i];
        Check(pieces[i].find(delim) == std::string::npos);
    }
    if (text.empty()) {
        Check(pieces.empty());
    } else if (text.back() == delim) {
        Check(pieces.size() == n);
        Check(joined + delim == text);
    } else {
        Check(pieces.size() == n + 1);
        Check(joined == text);
    }
    return 0;
}
