// Small helpers the windows share to build their layouts (the main window's
// too): fonts by name with the layout's pixel heights, colours, labels.
#pragma once

#include <QColor>
#include <QFont>
#include <Qt>

class QLabel;
class QWidget;

namespace layout {

// The colours the layouts name.
inline const QColor kBlack(0, 0, 0);
inline const QColor kWhite(255, 255, 255);
inline const QColor kNavy(0, 0, 128);
inline const QColor kRed(255, 0, 0);
inline const QColor kSilver(192, 192, 192);
inline const QColor kSkyBlue(166, 202, 240);

// A layout font: the family by name, the height in pixels.
QFont Font(const char* family, int pixelHeight, bool bold = false);

// The text colour of a control (its window text and its edit text).
void SetTextColour(QWidget* widget, QColor colour);
// A control's or window's background, painted.
void SetBackground(QWidget* widget, QColor colour);

// A label of fixed size with no text.
QLabel* Label(QWidget* parent, const char* name, int left, int top, int width, int height, const QFont& font,
              QColor colour, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop, bool wordWrap = false);

// The border of every secondary window: a single fixed border with the system
// menu (close) and minimise icons.
inline constexpr Qt::WindowFlags kSecondaryWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

}  // namespace layout
