// Temporary files that are renamed into place once whole (the settings file,
// a picked picture). Each is locked from its creation until its rename, so a
// temporary file that nobody holds locked is the leftover of a process killed
// part way, and the next writer may remove it.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Takes the lock on a temporary file just made at path and checks that the
// name still leads to this very file: another writer may have taken it for a
// leftover and removed it between the two steps. False when either fails; the
// caller then closes fd and makes another name.
bool LockTemporary(int fd, const std::string& path);

// Removes the files of folder whose names isLeftoverName accepts and that are
// regular files nobody holds locked. Folders, links, other names and files of
// a write under way stay. Best effort: what cannot be checked or removed stays.
void RemoveUnlockedLeftovers(const std::string& folder, const std::function<bool(const char* name)>& isLeftoverName);

}  // namespace platform
