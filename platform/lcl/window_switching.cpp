#include "platform/lcl/window_switching.h"

#include <QWidget>

bool ShowWindow(HWND window, int command)
{
    if (window == nullptr)
        return false;
    const bool wasVisible = window->isVisible();
    if (command == SW_MINIMIZE) {
        window->showMinimized();
    } else {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
    }
    return wasVisible;
}

bool SetForegroundWindow(HWND window)
{
    if (window == nullptr)
        return false;
    window->raise();
    window->activateWindow();
    return true;
}

void OpenOverMainWindow(QWidget* window, const QWidget* mainWindow)
{
    window->move(mainWindow->x(), mainWindow->y());
    // The border stays fixed for the user; only the program sizes the window.
    window->setFixedWidth(mainWindow->width());
    window->setFixedHeight(mainWindow->height());
    // A window left minimised by its "Back" comes up restored.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    SetForegroundWindow(window);
}

void BackToMainWindow(QWidget* window, QWidget* mainWindow)
{
    ShowWindow(window, SW_MINIMIZE);
    ShowWindow(mainWindow, SW_RESTORE);
    SetForegroundWindow(mainWindow);
}
