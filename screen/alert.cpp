#include "screen/alert.h"

#include "platform/clock.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

TAlert::TAlert(QWidget* panel, QLabel* label) : panel_(panel), label_(label)
{
    // Messages carry outside data (file names, clipboard text): shown as they
    // are, never read as markup.
    if (label_) {
        label_->setTextFormat(Qt::PlainText);
        labelFont_ = label_->font();
    }
}

bool TAlert::Showing() const { return panel_ && panel_->y() != ParkedTop; }

void TAlert::MoveTo(int top)
{
    if (panel_)
        panel_->move(panel_->x(), top);
}

void TAlert::Show(const std::string& text)
{
    // The panel's position is the only state: anywhere but parked means an
    // alert is under way, and a second one would fight it for the panel.
    if (!panel_ || panel_->y() != ParkedTop)
        return;

    panel_->setVisible(true);
    MoveTo(ParkedTop);
    if (label_) {
        label_->setText(QString::fromStdString(text));
        FitText();
    }

    // Each step repaints the moved panel; there is no other delay in a slide.
    for (int i = 0; i < SlideSteps && panel_; ++i) {
        MoveTo(panel_->y() + 1);
        QCoreApplication::processEvents();
    }

    // Deliberately blocking: the message stays put and nothing else runs.
    Sleep(ShowMilliseconds);

    for (int i = 0; i < SlideSteps && panel_; ++i) {
        MoveTo(panel_->y() - 1);
        QCoreApplication::processEvents();
    }

    if (panel_) {
        panel_->setVisible(false);
        MoveTo(ParkedTop);
    }
}

void TAlert::FitText()
{
    const QRect area = label_->contentsRect();
    const int flags = static_cast<int>(label_->alignment()) | (label_->wordWrap() ? Qt::TextWordWrap : 0);
    const QString text = label_->text();
    auto fits = [&](const QFont& font) { return area.contains(QFontMetrics(font).boundingRect(area, flags, text)); };

    QFont font = labelFont_;
    if (!fits(font)) {
        // The label draws its text as these metrics measure it: wrapped at
        // word boundaries within its contents, a word too long for a line
        // running past the edge.
        int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
        while (pixels > SmallestPixels) {
            font.setPixelSize(--pixels);
            if (fits(font))
                break;
        }
    }
    if (label_->font() != font)
        label_->setFont(font);
}
