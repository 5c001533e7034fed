/*
 * Records each box shown through the fake as UTF-8 text and answers from the queue in order, then
 * IDYES for MB_YESNO, otherwise IDOK.
 */
#include "platform/fake_message_boxes.h"

#include "platform/utf16.h"

namespace platform {

int FakeMessageBoxes::Show(HWND owner, const std::u16string& text, const std::u16string& caption,
                           std::uint32_t type)
{
    shown.push_back({owner, Narrow(text), Narrow(caption), type});
    if (!answers.empty()) {
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return type == MB_YESNO ? IDYES : IDOK;
}

}  // namespace platform
