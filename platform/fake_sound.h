// A sound player for tests: it records what it is asked to play.
#pragma once

#include "platform/sound.h"

#include <mutex>
#include <string>
#include <vector>

namespace platform {

// For tests: records each path it is asked to play and answers `result`.
class RecordingSoundPlayer final : public SoundPlayer {
public:
    bool Play(const std::string& path) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        played_.push_back(path);
        return result;
    }
    std::vector<std::string> Played() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return played_;
    }
    bool result = true;

private:
    mutable std::mutex lock_;
    std::vector<std::string> played_;
};

}  // namespace platform
