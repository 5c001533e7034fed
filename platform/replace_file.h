// Files replaced whole: the new text is written beside the old file and
// renamed over it, so the file on disk is always either the old one or the
// new one, whole.
#pragma once

#include <string>

namespace platform {

// Replaces the file at path (a Linux path) with contents: a temporary file in
// the same folder, written, flushed to disk, renamed over the old one. Raises
// EFileError on any failure, leaving the old file as it was and no temporary
// file behind.
//
// The temporary file is named "<file name>.tmp-<process id>-<number>" and is
// locked while it exists. A process killed part way through leaves it
// unlocked; every call first removes such leftovers of the same file (names of
// exactly that form, regular files, not locked by a write under way) and
// nothing else.
//
// A link at path is followed: the file it leads to (through any chain of
// links) is the one replaced, its temporary file beside it, and the link
// stays. An existing file that this process may not write, or that has no
// write permission bit at all (by root either), is not replaced (EFileError,
// as for a full disk).
//
// The new file keeps the old one's mode, owner and group (the group where it
// can be given). An existing file that would change owner (an ordinary
// user's write over another user's file) is refused with EFileError. A new
// file made by root is given the owner and group of its folder.
//
// what names the file in the error's text: "Cannot write <what> \"<path>\": ...".
void ReplaceFileAtomically(const std::string& path, const std::string& contents, const std::string& what);

// True when name is one of the temporary names ReplaceFileAtomically uses for
// the file named fileName (both without folder).
bool IsTemporaryNameOf(const std::string& name, const std::string& fileName);

}  // namespace platform
