// Files and folders that a run through sudo (as root, to reach a serial port,
// say) makes in a user's folder stay that user's: each is given the owner and
// group of the folder it is made in, so that the next run as the user can
// still write and replace it.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// The owner and group a file or folder that this process makes in folder is
// to have: when the process runs as root, those of folder (true); otherwise
// false, and what it makes stays its own.
bool OwnerOfNewFileIn(const std::string& folder, uid_t& owner, gid_t& group);

// Gives the file or folder just made in folder, open as fd, the owner and
// group OwnerOfNewFileIn names. Best effort: where that fails, it stays as made.
void GiveToFolderOwner(int fd, const std::string& folder);

// Makes the folder (mode 0777 less the umask), given to the owner of the
// folder it is made in as above. True when it was made or was there already;
// false otherwise, with errno set.
bool MakeFolder(const std::string& folder);

}  // namespace platform
