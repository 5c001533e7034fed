/*
 * Tests TAlert, the message panel that slides down. The panel moves one pixel a step from its
 * parked top of -70 down to 3, pauses one second on the fake clock, and slides back. An alert
 * asked for while a slide is running is dropped. A Sampler records the panel's place, visibility,
 * text and clock tick once per pass of event processing, so the tests see each position the slide
 * lets the event loop deliver. Each test builds a 240×189 window holding the hidden, parked panel
 * and its label. The tests then compare the recorded tops with one or two full courses.
 */
#include "platform/fake_clock.h"
#include "screen/alert.h"
#include "tests/gui/qt_environment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

namespace {

const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// What the panel looked like each time pending messages were processed.
struct Sample {
    int top;
    int left;
    bool visible;
    QString text;
    // The fake clock's value when the sample was taken; it only moves when the alert sleeps.
    std::uint32_t tick;
};

// Looks at the panel once per pass of message processing: it posts itself an
// event, and an event posted while posted events are being delivered waits for
// the next pass.
class Sampler : public QObject {
public:
    Sampler(QWidget* panel, QLabel* label) : panel_(panel), label_(label) {}
    // Each delivered event posts the next one, so sampling goes on once per pass until Stop.
    void Start() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
    void Stop() { running_ = false; }

    std::vector<Sample> samples;
    std::function<void(const Sample&)> onSample;

protected:
    void customEvent(QEvent*) override
    {
        // After Stop, the next pending event is ignored and not posted again, which ends the
        // chain.
        if (!running_)
            return;
        samples.push_back({panel_->y(), panel_->x(), panel_->isVisible(), label_->text(), GetTickCount()});
        // The hook runs inside the alert's own event processing, which lets a test call Show in
        // the middle of a slide.
        if (onSample)
            onSample(samples.back());
        Start();
    }

private:
    QWidget* panel_;
    QLabel* label_;
    bool running_ = true;
};

class AlertTest : public ::testing::Test {
protected:
    static QWidget* MakePanel(QWidget& window)
    {
        window.resize(240, 189);
        auto* panel = new QWidget(&window);
        // The panel is 70 tall and sits wholly above the window, with its bottom edge at 0. This
        // is the parked place that Show requires before it takes a message.
        panel->setGeometry(3, -70, 143, 70);
        panel->hide();
        window.show();
        return panel;
    }
    static QLabel* MakeLabel(QWidget* panel)
    {
        auto* label = new QLabel(panel);
        label->setGeometry(1, 1, 141, 68);
        return label;
    }

    // The panel's tops in the order seen, each run of equal tops counted once.
    std::vector<int> DistinctTops() const
    {
        std::vector<int> tops;
        for (const Sample& s : sampler.samples)
            if (tops.empty() || tops.back() != s.top)
                tops.push_back(s.top);
        return tops;
    }

    static std::vector<int> OneFullCourse()
    {
        // The expected course is 146 tops: 73 on the way in from -69 to 3, then 73 on the way out
        // from 2 to -70. The way in starts one step below the parked -70.
        std::vector<int> tops;
        for (int top = -69; top <= 3; ++top)
            tops.push_back(top);
        for (int top = 2; top >= -70; --top)
            tops.push_back(top);
        return tops;
    }

    static constexpr std::uint32_t Start = 5000;
    // Members are built in declaration order. The panel needs the window, the label needs the
    // panel, and the alert and sampler need both, so reordering these members would use one before
    // it exists.
    platform::ScopedFakeClock clock{Start};
    QWidget window;
    QWidget* panel = MakePanel(window);
    QLabel* label = MakeLabel(panel);
    TAlert alert{panel, label};
    Sampler sampler{panel, label};
};

TEST_F(AlertTest, SlidesDownOnePixelAStepPausesOneSecondAndSlidesBack)
{
    sampler.Start();
    alert.Show("GPS opened");
    sampler.Stop();

    EXPECT_EQ(DistinctTops(), OneFullCourse());
    for (const Sample& s : sampler.samples) {
        EXPECT_TRUE(s.visible);
        EXPECT_EQ(s.left, 3);
        EXPECT_EQ(s.text, QStringLiteral("GPS opened"));
        // The pause blocks everything: each pass sees either the start time
        // (way in) or one second later (way out), never anything between.
        EXPECT_TRUE(s.tick == Start || s.tick == Start + 1000) << s.tick;
    }
    ASSERT_FALSE(sampler.samples.empty());
    EXPECT_EQ(sampler.samples.front().tick, Start);
    EXPECT_EQ(sampler.samples.back().tick, Start + 1000);
    // The pause is a sleep on the fake clock, which advances its tick by exactly 1000.
    EXPECT_EQ(clock.clock.Slept(), 1000u);

    // Idle again: parked, hidden, the text kept.
    EXPECT_EQ(panel->y(), -70);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(alert.Showing());
    EXPECT_EQ(label->text(), QStringLiteral("GPS opened"));
}

TEST_F(AlertTest, PauseSitsAtTheBottomOfTheSlide)
{
    sampler.Start();
    alert.Show("x");
    sampler.Stop();
    const auto firstLate = std::find_if(sampler.samples.begin(), sampler.samples.end(),
                                        [](const Sample& s) { return s.tick != Start; });
    ASSERT_NE(firstLate, sampler.samples.begin());
    ASSERT_NE(firstLate, sampler.samples.end());
    // The last sample at the start time shows the bottom, 3, and the first later one shows 2. So
    // the sleep happens between reaching the bottom and the first step back.
    EXPECT_EQ(std::prev(firstLate)->top, 3);
    EXPECT_EQ(firstLate->top, 2);
}

TEST_F(AlertTest, AlertAskedForFromAnEventInsideTheSlideIsDropped)
{
    std::vector<bool> showingSeen;
    sampler.onSample = [&](const Sample& s) {
        if (s.top == -40 || s.top == 0) {
            showingSeen.push_back(alert.Showing());
            const std::uint64_t sleptBefore = clock.clock.Slept();
            // The nested call must neither sleep nor change the label, and Showing must already be
            // true while the slide runs.
            alert.Show("nested");  // returns at once, shows nothing
            EXPECT_EQ(clock.clock.Slept(), sleptBefore);
            EXPECT_EQ(label->text(), QStringLiteral("outer"));
        }
    };
    sampler.Start();
    alert.Show("outer");
    sampler.Stop();

    // -40 is passed once, 0 on the way in and again on the way out.
    EXPECT_GE(showingSeen.size(), 3u);
    EXPECT_TRUE(std::all_of(showingSeen.begin(), showingSeen.end(), [](bool b) { return b; }));
    EXPECT_EQ(DistinctTops(), OneFullCourse());
    EXPECT_EQ(clock.clock.Slept(), 1000u);
    for (const Sample& s : sampler.samples)
        EXPECT_EQ(s.text, QStringLiteral("outer"));
    EXPECT_EQ(label->text(), QStringLiteral("outer"));
    EXPECT_EQ(panel->y(), -70);
}

TEST_F(AlertTest, AlertFromATimerTickDispatchedInsideTheSlideIsNeverShown)
{
    bool ticked = false;
    // A zero-delay timer fires during the slide's event processing. Its Show is dropped, so the
    // label keeps "first" and only one second is slept.
    QTimer::singleShot(0, &window, [&] {
        ticked = true;
        alert.Show("from the timer");
    });
    alert.Show("first");
    EXPECT_TRUE(ticked);
    EXPECT_EQ(label->text(), QStringLiteral("first"));
    EXPECT_EQ(clock.clock.Slept(), 1000u);
}

TEST_F(AlertTest, TwoAlertsInARowAreBothShownOneAfterTheOther)
{
    sampler.Start();
    alert.Show("one");
    // The second call comes after the first has returned, so it is not nested and runs a full
    // course of its own, for 2000 slept in all.
    alert.Show("two");
    sampler.Stop();

    std::vector<int> twice = OneFullCourse();
    const std::vector<int> once = OneFullCourse();
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(DistinctTops(), twice);
    EXPECT_EQ(clock.clock.Slept(), 2000u);
    ASSERT_FALSE(sampler.samples.empty());
    EXPECT_EQ(sampler.samples.front().text, QStringLiteral("one"));
    EXPECT_EQ(sampler.samples.back().text, QStringLiteral("two"));
    EXPECT_EQ(label->text(), QStringLiteral("two"));
}

TEST_F(AlertTest, EmptyTextShowsAnEmptyPanelForTheSameTime)
{
    // An earlier text is still replaced, by the empty one.
    label->setText(QStringLiteral("old"));
    sampler.Start();
    alert.Show("");
    sampler.Stop();
    EXPECT_EQ(DistinctTops(), OneFullCourse());
    EXPECT_EQ(clock.clock.Slept(), 1000u);
    EXPECT_TRUE(label->text().isEmpty());
}

TEST_F(AlertTest, PanelThatIsNotParkedTakesNoMessage)
{
    // At -20 the panel is not parked, so Show returns at once without sleeping, leaves the label
    // empty and leaves the panel where it is.
    panel->move(3, -20);
    alert.Show("dropped");
    EXPECT_EQ(clock.clock.Slept(), 0u);
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_EQ(panel->y(), -20);
}

// Dark pixels of a label as it paints itself.
int Ink(QLabel* label)
{
    // grab renders the label as it paints itself; each pixel whose grey level is below 128 counts
    // as ink.
    const QImage image = label->grab().toImage();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++ink;
    return ink;
}

// A message built from outside data is shown as it is: markup in it is text.
TEST_F(AlertTest, MarkupInTheMessageIsShownAsPlainText)
{
    alert.Show("<b>x</b>");
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>x</b>"));

    // All eight characters are drawn, not a bold x alone.
    QLabel oneX(QStringLiteral("x"), &window);
    oneX.setTextFormat(Qt::PlainText);
    oneX.setFont(label->font());
    oneX.setGeometry(label->geometry());
    const int inkOfX = Ink(&oneX);
    ASSERT_GT(inkOfX, 0);
    // "<b>x</b>" holds eight characters, so drawing all of them needs far more than four times the
    // ink of a single x.
    EXPECT_GT(Ink(label), 4 * inkOfX);
}

TEST_F(AlertTest, TextIsTakenAsUtf8)
{
    alert.Show("Porta COM non valida: è troppo");
    // The UTF-8 bytes of "è" must be decoded into one character, matching the UTF-16 literal.
    EXPECT_EQ(label->text(), QStringLiteral(u"Porta COM non valida: è troppo"));
}

}  // namespace
