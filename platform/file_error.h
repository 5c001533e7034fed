// The error of a file that could not be read or written: the settings file,
// the note of the photos to erase, any file replaced whole.
#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace platform {

class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system's text for an errno value.
inline std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

// Raises "Cannot write <what> \"<path>\": <the system's text for error>",
// followed by " (<why>)" where why is given.
[[noreturn]] inline void WriteFailed(const std::string& path, int error, const std::string& what,
                                     const std::string& why = {})
{
    throw EFileError("Cannot write " + what + " \"" + path + "\": " + ErrorText(error) +
                     (why.empty() ? std::string() : " (" + why + ")"));
}

}  // namespace platform
