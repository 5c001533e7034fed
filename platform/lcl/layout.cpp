/*
 * Builds the pieces the window layouts share: a font from a family name and pixel height,
 * palette-based text and background colours, and a plain-text label placed at fixed coordinates
 * with those settings applied.
 */
#include "platform/lcl/layout.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace layout {

QFont Font(const char* family, int pixelHeight, bool bold)
{
    // The family name is read as Latin-1 text, and the size is set in pixels rather than points.
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void SetTextColour(QWidget* widget, QColor colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

void SetBackground(QWidget* widget, QColor colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // Without automatic filling, the palette's window colour would not be painted behind the
    // widget.
    widget->setAutoFillBackground(true);
}

QLabel* Label(QWidget* parent, const char* name, int left, int top, int width, int height, const QFont& font,
              QColor colour, Qt::Alignment alignment, bool wordWrap)
{
    // The parent takes ownership and deletes the label along with itself.
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(left, top, width, height);
    label->setFont(font);
    label->setAlignment(alignment);
    label->setWordWrap(wordWrap);
    // These labels show favourite names and file texts: never as markup.
    label->setTextFormat(Qt::PlainText);
    SetTextColour(label, colour);
    return label;
}

}  // namespace layout
