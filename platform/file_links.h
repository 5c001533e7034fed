// Where a write to a path lands when the path is a symbolic link.
#pragma once

#include <string>

namespace platform {

// The file a write to path reaches: path itself, or where the link at path
// leads, link after link (a relative link read from the link's folder). The
// last name need not exist. Raises EFileError ("Cannot write <what> ...") for
// a chain of links that does not end.
std::string FileBehindLinks(const std::string& path, const std::string& what);

// The folder part of a path, with its "/" ("." for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace platform
