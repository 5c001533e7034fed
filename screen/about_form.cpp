#include "screen/about_form.h"

#include <QFile>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace {

// The help text is compiled in; one paragraph per line.
QString AboutText()
{
    QFile file(QStringLiteral(":/about/about_text.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

QFont LayoutFont(int pixelHeight, bool bold)
{
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

// Lines inside the memo are separated by a single LF; outside they are CR LF.
QString ToMemoLines(const std::string& text)
{
    QString lines = QString::fromStdString(text);
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    return lines;
}

}  // namespace

TForm2::TForm2(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(240, 210);
    setFont(LayoutFont(11, false));
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::WindowText, Qt::black);
    windowPalette.setColor(QPalette::Text, Qt::black);
    setPalette(windowPalette);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(0, 0, 240, 190);
    Memo1->setReadOnly(true);
    // Keyboard selection keeps a caret in the read-only text, which the English
    // marker rule needs.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::Base, QColor(255, 255, 230));
    memoPalette.setColor(QPalette::Text, Qt::black);
    Memo1->setPalette(memoPalette);
    Memo1->setPlainText(AboutText());
    setFocusProxy(Memo1);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(4, 192, 233, 17);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setFont(LayoutFont(13, true));
    QPalette labelPalette = Label1->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(128, 0, 0));
    Label1->setPalette(labelPalette);
}

std::string TForm2::Text() const
{
    QString text = Memo1->toPlainText();
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text.toStdString();
}

void TForm2::SetText(const std::string& text) { Memo1->setPlainText(ToMemoLines(text)); }

void TForm2::PrefixText(const std::string& line) { SetText(line + "\r\n" + Text()); }

void TForm2::ShowEnglishPart()
{
    // The caret goes to the 1-based position of the marker used as a 0-based
    // offset: inside the marker line, just after its first letter.
    const qsizetype marker = Memo1->toPlainText().indexOf(QStringLiteral("ENGLISH"));
    const int position = marker < 0 ? 0 : static_cast<int>(marker) + 1;
    QTextCursor cursor = Memo1->textCursor();
    cursor.setPosition(position);
    Memo1->setTextCursor(cursor);
    Memo1->ensureCursorVisible();
}
