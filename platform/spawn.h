// Starting a program for the user (a photo viewer, a browser, the messaging
// program, all through xdg-open), in one place.
//
// The program gets an argument vector, never a shell or a command line, so a
// path or link is one argument whatever characters it holds. It starts clean:
// stdin from /dev/null, none of our descriptors above stderr (the serial port,
// the settings file), no blocked signals, every signal at its default action,
// and a session of its own, so it outlives us and our terminal. The program
// named by argv[0] is looked up on PATH.
//
// A started program is reaped on a small detached waiter thread, so the caller
// never waits, no zombie is left and no SIGCHLD handling is needed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct Spawned {
    pid_t pid = -1;  // the started program, when error is 0
    int error = 0;   // the error number when it could not be started
};

// Starts argv[0] with argv; in `directory` when it is not empty.
Spawned StartProgram(const std::vector<std::string>& argv, const std::string& directory = {});

// Reaps the started program `pid` on a detached thread of its own. `ended`,
// when given, runs on that thread with the wait status once the program has
// ended. False when no thread could be had: then `ended` never runs and the
// program is left to be reaped when we end.
bool ReapInBackground(pid_t pid, std::function<void(int status)> ended = {});

// True for the wait status of a program that exited with 0: xdg-open exits
// with 0 once a program took the file or link, and otherwise with an error
// (3 when nothing can open it).
bool ProgramSucceeded(int status);

}  // namespace platform
