// Message boxes for tests: every box is recorded and answered from a queue.
#pragma once

#include "platform/message_box.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace platform {

// For tests: records every box and answers from a queue. An empty queue
// answers IDOK to MB_OK and IDYES to MB_YESNO.
class FakeMessageBoxes final : public MessageBoxService {
public:
    struct Shown {
        HWND owner;
        std::string text;     // UTF-8
        std::string caption;  // UTF-8
        std::uint32_t type;
    };

    int Show(HWND owner, const std::u16string& text, const std::u16string& caption,
             std::uint32_t type) override;

    std::vector<Shown> shown;
    std::deque<int> answers;
};

// Installs a fake for the lifetime of a scope.
class ScopedFakeMessageBoxes {
public:
    ScopedFakeMessageBoxes() { SetMessageBoxes(&boxes); }
    ~ScopedFakeMessageBoxes() { SetMessageBoxes(nullptr); }
    ScopedFakeMessageBoxes(const ScopedFakeMessageBoxes&) = delete;
    ScopedFakeMessageBoxes& operator=(const ScopedFakeMessageBoxes&) = delete;
    FakeMessageBoxes boxes;
};

}  // namespace platform
