// The class library's error report: an error that leaves an event handler, a menu
// command or a timer tick is shown in a box with OK (go on with the program) and
// Cancel (end it). The handler stops where it failed; what it already did stays done.
//
// Qt's own frames are not exception-safe, so nothing may be thrown through them:
// every handler is connected through Handler(), which runs it inside Guarded().
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace lcl {

class ErrorBox {
public:
    virtual ~ErrorBox() = default;
    // Shows the message; true when the user chose OK, false for Cancel.
    virtual bool Show(QWidget* owner, const std::string& message) = 0;
};

// A QMessageBox with the icon of an error and the buttons OK and Cancel.
class QtErrorBox final : public ErrorBox {
public:
    bool Show(QWidget* owner, const std::string& message) override;
};

ErrorBox& CurrentErrorBox();
void SetErrorBox(ErrorBox* box);  // nullptr goes back to QtErrorBox

// What Cancel does. The start-up installs the application's own terminate (the
// message loop ends, the windows are destroyed, the end-of-program chain runs);
// without one, Qt's event loop is told to quit.
void SetTerminateHandler(std::function<void()> terminate);

// The text shown for an error: the exception's message.
std::string ErrorMessage(std::exception_ptr error);

// Shows the error box for an exception that left a handler; Cancel ends the program.
void HandleException(std::exception_ptr error) noexcept;

// Runs fn; whatever it throws is reported by HandleException and goes no further.
template <class F>
void Guarded(F&& fn) noexcept
{
    try {
        std::forward<F>(fn)();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// A slot for QObject::connect that runs fn inside Guarded. The signal's
// arguments are not passed on: the program's handlers do not use them.
template <class F>
auto Handler(F fn)
{
    return [fn = std::move(fn)]() mutable { Guarded(fn); };
}

}  // namespace lcl
