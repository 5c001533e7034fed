// Where the program lives, and the one place where the program's "\" separated
// paths become Linux paths.
#pragma once

#include <string>

namespace platform {

// The folder of the running executable, absolute, ending with "/".
// Tests may point it elsewhere with SetProgramFolderForTesting.
std::string ExecutableFolder();
void SetProgramFolderForTesting(const std::string& folder);  // "" restores the real one

// Turns the program's "\" separators into "/". Used only at the boundary to Linux.
std::string ToLinuxPath(std::string path);

}  // namespace platform
