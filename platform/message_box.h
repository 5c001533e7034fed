// Message boxes as the program asks for them: an owner window, a text, a caption
// and the buttons (one OK, or Yes and No). The call waits until the user has
// answered and returns which button closed the box.
//
// The boxes go through a replaceable service so that tests can answer them and
// see what was asked; the real one is a QMessageBox, modal to its owner.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class QWidget;

using HWND = QWidget*;  // a window of this program, or null

inline constexpr std::uint32_t MB_OK = 0;
inline constexpr std::uint32_t MB_YESNO = 4;

inline constexpr int IDOK = 1;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows the box and returns IDOK (MB_OK) or IDYES / IDNO (MB_YESNO).
int MessageBoxW(HWND owner, const std::u16string& text, const std::u16string& caption, std::uint32_t type);

namespace platform {

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual int Show(HWND owner, const std::u16string& text, const std::u16string& caption,
                     std::uint32_t type) = 0;
};

// QMessageBox, window-modal to its owner (application-modal without one).
class QtMessageBoxes final : public MessageBoxService {
public:
    int Show(HWND owner, const std::u16string& text, const std::u16string& caption,
             std::uint32_t type) override;
};

MessageBoxService& CurrentMessageBoxes();
void SetMessageBoxes(MessageBoxService* service);  // nullptr goes back to QtMessageBoxes

}  // namespace platform
