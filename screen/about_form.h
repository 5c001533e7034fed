// The About window: the program's only help, a read-only text with an Italian
// part and an English part. It is created hidden at start-up, lives until the
// program ends and opens over the main window, covering it exactly
// (OpenOverMainWindow, platform/lcl/window_switching.h).
#pragma once

#include <QWidget>

#include <string>

class QLabel;
class QPlainTextEdit;

// The line that start-up puts in front of the About text (the blank at its end
// belongs to it).
inline constexpr char AboutVersionLine[] = "Quellmark 1.8 d ";

class TForm2 : public QWidget {
public:
    explicit TForm2(QWidget* parent = nullptr);

    // The memo's whole text, lines joined by CR LF.
    std::string Text() const;
    // Replaces the memo's text (CR LF, LF or CR between lines).
    void SetText(const std::string& text);

    // Puts a line in front of the text: it becomes line + CR LF + the old text.
    void PrefixText(const std::string& line);

    // With the English texts on: puts the caret just after the first letter of
    // the first "ENGLISH" in the text (at the top when there is none) and
    // scrolls it into view.
    void ShowEnglishPart();

    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label1 = nullptr;
};
