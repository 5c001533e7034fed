#include "platform/lcl/edit.h"

#include <QEvent>
#include <QValidator>

// Judges each change of the text. Outside user input every text is accepted;
// during a key press, an input-method commit, a drop, a middle-button paste or
// a context-menu command, a change that grows the text past the limit is
// refused, and the edit control then undoes it.
class TEdit::TypingLimit : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& text, int&) const override
    {
        if (!typing || maxLength <= 0)
            return Acceptable;
        return text.size() > maxLength && text.size() > lengthBefore ? Invalid : Acceptable;
    }

    int maxLength = 0;
    bool typing = false;
    qsizetype lengthBefore = 0;
};

TEdit::TEdit(QWidget* parent) : QLineEdit(parent), limit_(new TypingLimit(this))
{
    setValidator(limit_);
    // Every change that does not come from the user's input is the program's.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!limit_->typing)
            setCursorPosition(0);
    });
}

void TEdit::setText(const QString& text)
{
    QLineEdit::setText(text);
    setCursorPosition(0);
}

TEdit::~TEdit() = default;

void TEdit::SetMaxLength(int length)
{
    limit_->maxLength = length > 0 ? length : 0;
}

int TEdit::MaxLength() const
{
    return limit_->maxLength;
}

bool TEdit::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::MouseButtonRelease:
    case QEvent::ContextMenu: {
        // The text as it stood before this input is the measure: the user may
        // always make a text that is too long shorter, never longer.
        const bool wasTyping = limit_->typing;
        const qsizetype lengthBefore = limit_->lengthBefore;
        limit_->typing = true;
        limit_->lengthBefore = text().size();
        const bool handled = QLineEdit::event(event);
        limit_->typing = wasTyping;
        limit_->lengthBefore = lengthBefore;
        return handled;
    }
    default:
        return QLineEdit::event(event);
    }
}
