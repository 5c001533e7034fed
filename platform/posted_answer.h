// One yes/no answer carried from any thread back to the thread that waits for
// it, through that thread's event loop: the end of a program the user's
// desktop runs for us (xdg-open) is seen on a waiter thread, while the window
// that says the outcome lives on the GUI thread.
#pragma once

#include <functional>

namespace platform {

// Returns a function that may be called from any thread, at most once to any
// effect: it posts its answer, and `done` runs with it later, on the thread
// that called AnswerOnThisThread (which must run a Qt event loop), never
// inside the call. Should every copy of the returned function go without being
// called, `done` never runs and nothing is left behind. Should the application
// object go first, `done` never runs either.
std::function<void(bool ok)> AnswerOnThisThread(std::function<void(bool ok)> done);

}  // namespace platform
