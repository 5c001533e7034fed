// The error box for tests: it records each report and answers as told.
#pragma once

#include "platform/lcl/error_box.h"

#include <string>
#include <vector>

namespace lcl {

// For tests: records the messages and answers from a list (OK when it is empty).
class FakeErrorBox final : public ErrorBox {
public:
    bool Show(QWidget* owner, const std::string& message) override
    {
        owners.push_back(owner);
        messages.push_back(message);
        if (answers.empty())
            return true;
        const bool ok = answers.front();
        answers.erase(answers.begin());
        return ok;
    }
    std::vector<QWidget*> owners;
    std::vector<std::string> messages;
    std::vector<bool> answers;
};

// Installs a fake box and a counting terminate handler for the lifetime of a scope.
class ScopedFakeErrorBox {
public:
    ScopedFakeErrorBox()
    {
        SetErrorBox(&box);
        SetTerminateHandler([this] { ++terminations; });
    }
    ~ScopedFakeErrorBox()
    {
        SetErrorBox(nullptr);
        SetTerminateHandler(nullptr);
    }
    ScopedFakeErrorBox(const ScopedFakeErrorBox&) = delete;
    ScopedFakeErrorBox& operator=(const ScopedFakeErrorBox&) = delete;
    FakeErrorBox box;
    int terminations = 0;
};

}  // namespace lcl
