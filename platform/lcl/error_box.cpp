/*
 * Reports an exception that left a handler in the installed error box, a QMessageBox unless a test
 * has set another. OK returns so the program goes on. Cancel calls the terminate handler, or quits
 * Qt's event loop when none is set.
 */
#include "platform/lcl/error_box.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <new>

namespace lcl {

namespace {
QtErrorBox qtBox;
ErrorBox* current = nullptr;
std::function<void()> terminateHandler;
}  // namespace

bool QtErrorBox::Show(QWidget* owner, const std::string& message)
{
    const QString text = QString::fromUtf8(message) +
                         QStringLiteral("\n\nPress OK to go on.\nPress Cancel to end the program.");
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text,
                    QMessageBox::Ok | QMessageBox::Cancel, owner);
    // Plain text, so a message containing "<" is not read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    // Escape and closing the box answer OK, so only an explicit Cancel ends the program.
    box.setEscapeButton(QMessageBox::Ok);
    return box.exec() != QMessageBox::Cancel;
}

ErrorBox& CurrentErrorBox()
{
    return current ? *current : qtBox;
}

void SetErrorBox(ErrorBox* box)
{
    current = box;
}

void SetTerminateHandler(std::function<void()> terminate)
{
    terminateHandler = std::move(terminate);
}

std::string ErrorMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

void HandleException(std::exception_ptr error) noexcept
{
    // Anything thrown while reporting is caught below, since HandleException is noexcept.
    try {
        QWidget* owner = QApplication::activeWindow();
        if (CurrentErrorBox().Show(owner, ErrorMessage(error)))
            return;
        if (terminateHandler)
            terminateHandler();
        else
            QCoreApplication::quit();
    } catch (...) {
        // The report itself failed (out of memory, most likely); the handler
        // has stopped already and there is nothing better to do than go on.
    }
}

}  // namespace lcl
