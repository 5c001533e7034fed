/*
 * Shows a message box through whichever service is current: MessageBoxW forwards to
 * CurrentMessageBoxes, which falls back to the built-in Qt service when none has been set.
 */
#include "platform/message_box.h"

#include "platform/dynlib.h"

#include <QMessageBox>
#include <QString>

namespace platform {

namespace {
QtMessageBoxes qtBoxes;
MessageBoxService* current = nullptr;

QString ToQString(const std::u16string& s)
{
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
}  // namespace

int QtMessageBoxes::Show(HWND owner, const std::u16string& text, const std::u16string& caption,
                         std::uint32_t type)
{
    QMessageBox box(owner);
    box.setWindowTitle(ToQString(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(ToQString(text));
    // With an owner, only that window is blocked; without one, every window of the application is.
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    if (type == MB_YESNO) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Closing the box without choosing counts as No: nothing is done then.
        box.setEscapeButton(QMessageBox::No);
        // Only the Yes button gives IDYES; both No and Escape give IDNO.
        return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    }
    // Every type other than MB_YESNO is shown as a single OK box and returns IDOK.
    box.setStandardButtons(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    return IDOK;
}

MessageBoxService& CurrentMessageBoxes()
{
    return current ? *current : qtBoxes;
}

void SetMessageBoxes(MessageBoxService* service)
{
    current = service;
}

}  // namespace platform

int MessageBoxW(HWND owner, const std::u16string& text, const std::u16string& caption, std::uint32_t type)
{
    return platform::CurrentMessageBoxes().Show(owner, text, caption, type);
}
