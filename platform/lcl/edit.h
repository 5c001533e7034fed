// The one-line edit of the main window. Its length limit works as the handheld's
// edit control limits text: it stops the user from typing a longer text, while a
// text that the program sets (a stored target, a pasted or recorded position) is
// kept whole, whatever its length. Qt's own maximum length cuts every text,
// also one set by the program, so it is not used.
//
// A text that the program sets shows from its beginning, as it did on the
// handheld: the cursor goes to the first character, so a coordinate wider than
// the field shows its degrees, not its last decimals. Qt would put the cursor
// after the last character and scroll the text to its end.
//
// An edit may pass what the user pastes through a filter of its own.
#pragma once

#include <QClipboard>
#include <QLineEdit>

#include <functional>

class QContextMenuEvent;
class QEvent;
class QKeyEvent;

class TEdit : public QLineEdit {
public:
    explicit TEdit(QWidget* parent = nullptr);
    ~TEdit() override;

    // Sets the text and shows it from its first character, also when the text
    // is the one already there (Qt moves the cursor to the end even then).
    // Hides QLineEdit::setText; a text set through a QLineEdit pointer still
    // shows from its beginning when it differs from the one there.
    void setText(const QString& text);

    // The most characters the user may type; 0 means no limit. An edit by the
    // user that would make the text longer than this, and longer than it was,
    // is refused as a whole; shortening a longer text is always allowed.
    void SetMaxLength(int length);
    int MaxLength() const;

    // A paste (the paste keys, the context menu's Paste) puts in the
    // clipboard's text as the filter gives it back, at the cursor and in place
    // of the selection, as a paste does. Without a filter the text goes in as
    // it is.
    void SetPasteFilter(std::function<QString(const QString&)> filter);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class TypingLimit;
    class UserInput;
    void PasteFiltered(QClipboard::Mode mode);

    TypingLimit* limit_;
    std::function<QString(const QString&)> pasteFilter_;
};
