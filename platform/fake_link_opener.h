// Link opening for tests: records every link and answers from settings.
#pragma once

#include "platform/link_opener.h"

#include <string>
#include <vector>

namespace platform {

class FakeLinkOpener final : public LinkOpener {
public:
    bool HasHandler(const std::string& scheme) override
    {
        queries.push_back(scheme);
        return hasHandler;
    }
    void Open(const std::string& link, std::function<void(bool ok)> done) override
    {
        opened.push_back(link);
        if (done)
            done(opens);
    }

    bool hasHandler = true;
    bool opens = true;
    std::vector<std::string> queries;
    std::vector<std::string> opened;
};

// Installs a fake for the lifetime of a scope.
class ScopedFakeLinkOpener {
public:
    ScopedFakeLinkOpener() { SetLinkOpener(&opener); }
    ~ScopedFakeLinkOpener() { SetLinkOpener(nullptr); }
    ScopedFakeLinkOpener(const ScopedFakeLinkOpener&) = delete;
    ScopedFakeLinkOpener& operator=(const ScopedFakeLinkOpener&) = delete;
    FakeLinkOpener opener;
};

}  // namespace platform
