// How the program hands over between its main window and a secondary window
// (About, favourites, save-favourite, target photo). Every secondary window is
// made once at start-up and lives until the program ends; it is opened over the
// main window so that it covers it exactly, and its "Back" command minimises it
// and brings the main window forward again.
#pragma once

#include "platform/message_box.h"  // HWND

inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

// SW_MINIMIZE minimises the window; any other command shows it un-minimised. Returns whether the window was visible before the call.
bool ShowWindow(HWND window, int command);
// Brings the window to the front and gives it the input; false for none.
bool SetForegroundWindow(HWND window);

// Takes the main window's left, top, width and height, in that order, shows the
// window and makes it the foreground window.
void OpenOverMainWindow(QWidget* window, const QWidget* mainWindow);

// "Back": the window is minimised (not closed), the main window restored and
// made the foreground window.
void BackToMainWindow(QWidget* window, QWidget* mainWindow);
