// The alert panel: a yellow panel parked just above the main window's client
// area slides down one pixel at a time, stays in view for one second and slides
// back up. The call returns only when the panel is hidden again. Each slide step
// lets pending messages run, so other handlers run inside an alert; an alert
// they ask for while one is on screen is dropped.
//
// The text wraps within the label. A text that would not fit at the label's own
// font size is shown at a smaller size, one pixel at a time, until it fits, so
// that no message loses its last words; the next message starts again from the
// label's own size.
#pragma once

#include <QFont>
#include <QPointer>

#include <string>

class QLabel;
class QWidget;

class TAlert {
public:
    // The panel's top when no alert is in progress, and the slide's length.
    static constexpr int ParkedTop = -70;
    static constexpr int SlideSteps = 73;
    static constexpr unsigned ShowMilliseconds = 1000;
    // The smallest character height, in pixels, a message is shrunk to.
    static constexpr int SmallestPixels = 9;

    // panel: the `alert` panel of the main window, parked at top -70 and hidden;
    // label: `Label5` inside it, which shows the text as plain text.
    TAlert(QWidget* panel, QLabel* label);

    // Shows the text and returns when the panel is hidden again; returns at once,
    // dropping the text, while another alert is in progress.
    void Show(const std::string& text);

    // true while an alert slides in, shows or slides out.
    bool Showing() const;

private:
    void MoveTo(int top);
    // The label's font for its text: its own, or the largest smaller one with
    // which the wrapped text fits the label.
    void FitText();

    QPointer<QWidget> panel_;
    QPointer<QLabel> label_;
    QFont labelFont_;  // the label's own font, as it was when the alert was made
};
