/*
 * When the process runs as root, each file or folder it makes here is given the owner and group of
 * the folder it is made in. MakeFolder applies this to a new folder through a descriptor opened on
 * it.
 */
#include "platform/file_owner.h"

#include "platform/file_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool OwnerOfNewFileIn(const std::string& folder, uid_t& owner, gid_t& group)
{
    if (::geteuid() != 0)
        return false;
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0)
        return false;
    owner = st.st_uid;
    group = st.st_gid;
    return true;
}

void GiveToFolderOwner(int fd, const std::string& folder)
{
    uid_t owner = 0;
    gid_t group = 0;
    if (fd >= 0 && OwnerOfNewFileIn(folder, owner, group))
        (void)::fchown(fd, owner, group);
}

bool MakeFolder(const std::string& folder)
{
    // A folder that was already there counts as made but keeps its owner. Only a folder made by
    // this call is handed over.
    if (::mkdir(folder.c_str(), 0777) != 0)
        return errno == EEXIST;
    std::string name = folder;
    // Trailing slashes are dropped so that FolderOf finds the parent: "a/b/" would give "a/b/"
    // itself, while "a/b" gives "a/".
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    GiveToFolderOwner(fd, FolderOf(name));
    if (fd >= 0)
        ::close(fd);
    return true;
}

}  // namespace platform
