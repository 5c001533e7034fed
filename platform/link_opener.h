// Links ("sms:", "https:") handed to the user's own programs through xdg-open.
//
// xdg-open gets the link as its one argument in an argument vector, never
// through a shell (StartProgram, spawn.h). It runs in a session of its own and
// is reaped by a waiter thread, whose news of its end comes back to the calling
// thread as a posted event: without a desktop environment xdg-open waits for
// the program it starts (a browser stays open for hours), and that program
// must outlive us.
//
// The service is replaceable so that tests can see the links a command opens.
#pragma once

#include <functional>
#include <string>

namespace platform {

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // True when the user has a program for links of this scheme ("sms"):
    // `xdg-mime query default x-scheme-handler/<scheme>` names one.
    virtual bool HasHandler(const std::string& scheme) = 0;
    // Starts xdg-open on the link. done runs later on the calling (GUI) thread
    // with true when xdg-open ended successfully, false when it failed or could
    // not be started (at once in that case, before Open returns).
    virtual void Open(const std::string& link, std::function<void(bool ok)> done) = 0;
};

// The real one: xdg-mime and xdg-open from PATH.
class XdgLinkOpener final : public LinkOpener {
public:
    bool HasHandler(const std::string& scheme) override;
    void Open(const std::string& link, std::function<void(bool ok)> done) override;
};

LinkOpener& CurrentLinkOpener();
void SetLinkOpener(LinkOpener* opener);  // nullptr goes back to XdgLinkOpener

}  // namespace platform
