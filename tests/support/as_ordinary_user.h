// Runs a piece of a test with an ordinary user's permissions. Root reads and
// writes every file whatever its mode, so a test of a read-only file, or of a
// folder that cannot be written, proves nothing as root. Run as root (as CI
// is), the piece runs in a child process that has become the user "nobody"
// (uid and gid 65534, no supplementary groups); run as anyone else, in a child
// process as that user. Files the piece must reach are made by the piece
// itself or left open to others (a folder under /tmp of mode 0777, say).
//
// The piece returns 0 for success or any other number, which comes back as
// the result; gtest assertions inside it do not reach the parent, so the piece
// reports what it found through that number (or writes it to a file).
// Returns -1 when the child could not be made or did not end normally.
#pragma once

#include "tests/support/child_process.h"

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>

inline int RunAsOrdinaryUser(const std::function<int()>& piece)
{
    return RunInChild([&piece] {
        if (geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            constexpr gid_t kNoGroup = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(kNoGroup) != 0 || setuid(kNobody) != 0)
                return 125;
        }
        if (geteuid() == 0)
            return 125;  // still root: the piece would prove nothing
        return piece();
    });
}
