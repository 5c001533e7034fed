// The end of a piece of a test run in a forked child: the child ends with the
// number the piece gives back, or with `thrown` when the piece throws. Output
// is flushed first; nothing of the parent's (exit handlers, the test report)
// runs in the child.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

[[noreturn]] inline void EndChildWith(const std::function<int()>& piece, int thrown)
{
    int code = thrown;
    try {
        code = piece();
    } catch (...) {
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

// Runs a piece of a test in a forked child and gives back the number it ended
// with (123 when it threw), or -1 when the child could not be made or did not
// end normally.
inline int RunInChild(const std::function<int()>& piece)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
        EndChildWith(piece, 123);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
