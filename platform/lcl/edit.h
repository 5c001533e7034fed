// The one-line edit of the main window. Its length limit works as the handheld's
// edit control limits text: it stops the user from typing a longer text, while a
// text that the program sets (a stored target, a pasted or recorded position) is
// kept whole, whatever its length. Qt's own maximum length cuts every text,
// also one set by the program, so it is not used.
#pragma once

#include <QLineEdit>

class QEvent;

class TEdit : public QLineEdit {
public:
    explicit TEdit(QWidget* parent = nullptr);
    ~TEdit() override;

    // The most characters the user may type; 0 means no limit. An edit by the
    // user that would make the text longer than this, and longer than it was,
    // is refused as a whole; shortening a longer text is always allowed.
    void SetMaxLength(int length);
    int MaxLength() const;

protected:
    bool event(QEvent* event) override;

private:
    class TypingLimit;
    TypingLimit* limit_;
};
