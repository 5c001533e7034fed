#include "platform/lcl/edit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QValidator>

#include <utility>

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

// While the user's input is applied: the text as it stood before it is the
// measure, so the user may always make a text that is too long shorter, never
// longer.
class TEdit::UserInput {
public:
    explicit UserInput(TEdit& edit)
        : limit_(*edit.limit_), wasTyping_(limit_.typing), lengthBefore_(limit_.lengthBefore)
    {
        limit_.typing = true;
        limit_.lengthBefore = edit.text().size();
    }
    ~UserInput()
    {
        limit_.typing = wasTyping_;
        limit_.lengthBefore = lengthBefore_;
    }
    UserInput(const UserInput&) = delete;
    UserInput& operator=(const UserInput&) = delete;

private:
    TypingLimit& limit_;
    bool wasTyping_;
    qsizetype lengthBefore_;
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
        const UserInput input(*this);
        return QLineEdit::event(event);
    }
    default:
        return QLineEdit::event(event);
    }
}

void TEdit::SetPasteFilter(std::function<QString(const QString&)> filter)
{
    pasteFilter_ = std::move(filter);
}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    if (!pasteFilter_ || isReadOnly() || !event->matches(QKeySequence::Paste)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Ctrl+Shift+Insert pastes the desktop's selection where there is one, as
    // Qt's own paste does.
    const bool selection = event->key() == Qt::Key_Insert &&
                           event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                           QGuiApplication::clipboard()->supportsSelection();
    PasteFiltered(selection ? QClipboard::Selection : QClipboard::Clipboard);
    event->accept();
}

void TEdit::contextMenuEvent(QContextMenuEvent* event)
{
    if (!pasteFilter_) {
        QLineEdit::contextMenuEvent(event);
        return;
    }
    QMenu* menu = createStandardContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's Paste goes through the filter too.
    for (QAction* action : menu->actions()) {
        // Qt ties its Paste to paste() by name or, in other versions, by pointer.
        const bool paste = disconnect(action, SIGNAL(triggered()), this, SLOT(paste())) ||
                           disconnect(action, &QAction::triggered, this, &QLineEdit::paste);
        if (paste)
            connect(action, &QAction::triggered, this, [this] { PasteFiltered(QClipboard::Clipboard); });
    }
    menu->popup(event->globalPos());
}

void TEdit::PasteFiltered(QClipboard::Mode mode)
{
    const QString text = pasteFilter_(QGuiApplication::clipboard()->text(mode));
    // Nothing to put in and nothing selected to replace: as a paste of an
    // empty clipboard, nothing happens.
    if (text.isEmpty() && !hasSelectedText())
        return;
    // The menu's Paste comes after the menu event is over: the paste is the
    // user's input all the same.
    const UserInput input(*this);
    insert(text);
}
