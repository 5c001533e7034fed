// The lock that every read-modify-write of a shared file takes, so that two
// copies of the program never write over each other's changes.
#pragma once

#include <string>

namespace platform {

// Holds the lock for the file at path: a lock on the folder of
// FileBehindLinks(path), so that it needs no file of its own and every
// process that writes the file takes the same one. Waits up to waitMs for
// another holder, then raises EFileError ("Cannot write <what> ..."). A
// folder that cannot be opened (one that may not be read) raises EFileError
// at once: no write goes on unlocked there. Where the folder cannot be locked
// at all (a file system without locks), nothing is locked.
class FileWriteLock {
public:
    FileWriteLock(const std::string& path, int waitMs, const std::string& what);
    ~FileWriteLock();
    FileWriteLock(const FileWriteLock&) = delete;
    FileWriteLock& operator=(const FileWriteLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace platform
