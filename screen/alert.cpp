#include "screen/alert.h"

#include "platform/clock.h"

#include <QCoreApplication>
#include <QLabel>
#include <QString>
#include <QWidget>

TAlert::TAlert(QWidget* panel, QLabel* label) : panel_(panel), label_(label)
{
    // Messages carry outside data (file names, clipboard text): shown as they
    // are, never read as markup.
    if (label_)
        label_->setTextFormat(Qt::PlainText);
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
    if (label_)
        label_->setText(QString::fromStdString(text));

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
