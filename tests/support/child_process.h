// The end of a piece of a test run in a forked child: the child ends with the
// number the piece gives back, or with `thrown` when the piece throws. Output
// is flushed first; nothing of the parent's (exit handlers, the test report)
// runs in the child.
#pragma once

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
