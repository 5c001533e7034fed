// The clipboard's text, for "Paste position".
#pragma once

#include <string>

// The clipboard's plain Unicode text as the program's 8-bit text (UTF-8), up to
// its first NUL character. An empty text when there is no GUI application to
// reach the clipboard through, when the clipboard is empty, or when it holds no
// plain text (a picture, links or formatted text alone do not count).
std::string GetClipboardText();
