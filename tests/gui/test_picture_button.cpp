/*
 * Exercises the picture button and image control: a TPictureButton's press, click and release
 * handlers and their order, LoadPicture by exact resource name, painting at the picture's own size
 * or stretched, and pictures set from a bitmap handle. The fixture places a 42 x 42 button at (97,
 * 127) in a 240 x 189 window, and its press and release handlers swap the button's face. Send
 * hands synthetic mouse events straight to the button. One test goes through the shown window
 * instead, as a real tap does. The global environment's start-up step calls
 * RegisterPictureResources, which is where LoadPicture and PictureByName find their names.
 */
#include "platform/bitmap.h"
#include "platform/lcl/image_control.h"
#include "platform/lcl/pictures.h"
#include "tests/gui/qt_environment.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

const auto* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment([](QApplication&) { RegisterPictureResources(); }));

// A solid ARGB32 fill, so any pixel Face() probes gives back the fill colour.
QImage Filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The two faces differ only by colour, so Face() tells which picture the button holds when the
// click handler runs.
const QColor Released(0, 160, 160), Pressed(0, 60, 60);

// A button wired like the main window's: press loads the pressed face, release
// the released one; every handler call is written down, the click with the face
// it saw.
class PictureButtonTest : public ::testing::Test {
protected:
    // The button is created with the window as parent, so it lives and dies with the window
    // member.
    PictureButtonTest()
    {
        window.resize(240, 189);
        button = new TPictureButton(&window);
        button->setGeometry(97, 127, 42, 42);
        button->SetPicture(Filled(42, 42, Released));
        // The press handler swaps in the pressed face after recording. So the face the click
        // handler sees shows whether the click fires before or after the release handler restores
        // the released face.
        button->OnMouseDown = [this](QObject* sender, TMouseButton b, TShiftState, int, int) {
            EXPECT_EQ(sender, button);
            events.push_back("down " + Name(b));
            button->SetPicture(Filled(42, 42, Pressed));
        };
        button->OnClick = [this](QObject* sender) {
            EXPECT_EQ(sender, button);
            events.push_back(Face() == Pressed ? "click on pressed face" : "click on released face");
        };
        button->OnMouseUp = [this](QObject*, TMouseButton b, TShiftState, int, int) {
            events.push_back("up " + Name(b));
            button->SetPicture(Filled(42, 42, Released));
        };
    }

    // Any other TMouseButton value is named "extra".
    static std::string Name(TMouseButton b)
    {
        switch (b) {
        case TMouseButton::mbLeft: return "left";
        case TMouseButton::mbRight: return "right";
        case TMouseButton::mbMiddle: return "middle";
        default: return "extra";
        }
    }
    QColor Face() const { return button->Picture().pixelColor(20, 20); }

    // The event is built with the local point and its global position from mapToGlobal, and sent
    // synchronously. `which` is the button that changed and `held` is the buttons down after the
    // event: `which` on a press, none on a release.
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton which, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(at), QPointF(button->mapToGlobal(at)), which, held, Qt::NoModifier);
        QApplication::sendEvent(button, &event);
    }

    QWidget window;
    TPictureButton* button = nullptr;
    std::vector<std::string> events;
};

// `expected` is the whole handler log after a press at (20, 20) and a release at releaseAt.
struct TapCase {
    const char* name;
    Qt::MouseButton which;
    QPoint releaseAt;
    std::vector<std::string> expected;
};
void PrintTo(const TapCase& c, std::ostream* os) { *os << c.name; }

class Tap : public PictureButtonTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(Tap, PressClickReleaseInThatOrder)
{
    const TapCase& c = GetParam();
    Send(QEvent::MouseButtonPress, QPoint(20, 20), c.which, c.which);
    EXPECT_EQ(Face(), Pressed);
    Send(QEvent::MouseButtonRelease, c.releaseAt, c.which, Qt::NoButton);
    EXPECT_EQ(events, c.expected);
    EXPECT_EQ(Face(), Released);
}

// The button's local pixels run from 0 to 41. A release at (41, 41) is still inside and clicks,
// while (42, 20) and (20, -1) are just outside and only press and release. A right or middle tap
// never clicks, even inside.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tap,
    ::testing::Values(
        TapCase{"LeftInside", Qt::LeftButton, QPoint(30, 10), {"down left", "click on pressed face", "up left"}},
        TapCase{"LeftOnTheLastPixel", Qt::LeftButton, QPoint(41, 41), {"down left", "click on pressed face", "up left"}},
        TapCase{"LeftJustOutsideRight", Qt::LeftButton, QPoint(42, 20), {"down left", "up left"}},
        TapCase{"LeftOutsideAbove", Qt::LeftButton, QPoint(20, -1), {"down left", "up left"}},
        TapCase{"LeftFarAway", Qt::LeftButton, QPoint(-90, 60), {"down left", "up left"}},
        TapCase{"RightInside", Qt::RightButton, QPoint(20, 20), {"down right", "up right"}},
        TapCase{"MiddleOutside", Qt::MiddleButton, QPoint(50, 50), {"down middle", "up middle"}}),
    [](const ::testing::TestParamInfo<TapCase>& info) { return std::string(info.param.name); });

// Moves, even outside, neither record anything nor change the face. The final release at (10, 10)
// is inside the button, so the click still follows.
TEST_F(PictureButtonTest, MovingWhileDownChangesNothing)
{
    Send(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    for (QPoint at : {QPoint(30, 30), QPoint(100, 100), QPoint(-5, 20), QPoint(10, 10)}) {
        Send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(Face(), Pressed);
    }
    EXPECT_EQ(events, std::vector<std::string>{"down left"});
    Send(QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(events, (std::vector<std::string>{"down left", "click on pressed face", "up left"}));
}

// The window point (110, 140) is the button's local (13, 13), since the button starts at (97,
// 127). The window point (10, 10) lies outside the button.
TEST_F(PictureButtonTest, ReleaseOutsideStillReachesTheButtonThroughTheWindow)
{
    // Through the window, as a real tap arrives: the button keeps the mouse
    // while it is down, so the release outside still comes to it.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, QPoint(110, 140));
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(events, (std::vector<std::string>{"down left", "up left"}));
    events.clear();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(110, 140));
    EXPECT_EQ(events, (std::vector<std::string>{"down left", "click on pressed face", "up left"}));
    EXPECT_EQ(Face(), Released);
}

// A null handler is skipped: without OnMouseUp no "up" is logged, and with every handler null the
// second tap adds nothing to the two entries.
TEST_F(PictureButtonTest, ClickWithoutReleaseHandlerAndNoHandlersAtAll)
{
    button->OnMouseUp = nullptr;
    Send(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(events, (std::vector<std::string>{"down left", "click on pressed face"}));
    button->OnMouseDown = nullptr;
    button->OnClick = nullptr;
    Send(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(events.size(), 2u);
}

// "guida_d" is 42 x 42 and equals PictureByName's copy. "radar_88_88 1" matches only with its
// space, and the control keeps its 88 x 88 geometry.
TEST(LoadPicture, ReplacesThePictureByExactNameAndKeepsTheControlsPlace)
{
    QWidget window;
    auto* control = new TImage(&window);
    control->setGeometry(7, 7, 88, 88);
    LoadPicture(control, "guida_d");
    EXPECT_EQ(control->Picture().size(), QSize(42, 42));
    EXPECT_EQ(control->Picture().convertToFormat(QImage::Format_ARGB32),
              PictureByName("guida_d").convertToFormat(QImage::Format_ARGB32));
    LoadPicture(control, "radar_88_88 1");
    EXPECT_EQ(control->Picture().size(), QSize(88, 88));
    EXPECT_EQ(control->geometry(), QRect(7, 7, 88, 88));

    const QImage before = control->Picture();
    // Near misses, the empty name and a different case all throw EResNotFound and leave the
    // previous picture in place.
    for (const char* unknown : {"radar_88_88_1", "bussola_good_32", "", "Guida"}) {
        EXPECT_THROW(LoadPicture(control, unknown), EResNotFound) << unknown;
        EXPECT_EQ(control->Picture(), before);
    }
}

// showsPicture means the probe pixel in the 20 x 20 control differs from the white background.
struct PaintCase {
    const char* name;
    bool stretch;
    QPoint probe;
    bool showsPicture;
};
void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.name; }

class Paint : public ::testing::TestWithParam<PaintCase> {};

// A 4 x 4 red picture with one blue pixel at (3, 3). Unstretched, it covers only the control's
// top-left 4 x 4, so (10, 10) and (19, 19) stay white. Stretched, it covers the whole control.
TEST_P(Paint, OwnSizeFromTheCornerOrStretched)
{
    const PaintCase& c = GetParam();
    QWidget window;
    // The window fills its background with white, the baseline every probe compares against.
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    auto* control = new TImage(&window);
    control->setGeometry(0, 0, 20, 20);
    QImage picture = Filled(4, 4, QColor(200, 0, 0));
    picture.setPixelColor(3, 3, QColor(0, 0, 200));
    control->SetPicture(picture);
    control->SetStretch(c.stretch);
    // grab renders the window into a pixmap, which is read back at the probe point.
    const QColor seen = window.grab(QRect(0, 0, 20, 20)).toImage().pixelColor(c.probe);
    EXPECT_EQ(seen != QColor(Qt::white), c.showsPicture) << seen.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Paint,
    ::testing::Values(PaintCase{"OwnSizeCorner", false, QPoint(1, 1), true},
                      PaintCase{"OwnSizeClipsToPicture", false, QPoint(10, 10), false},
                      PaintCase{"OwnSizeFarCorner", false, QPoint(19, 19), false},
                      PaintCase{"StretchedMiddle", true, QPoint(10, 10), true},
                      PaintCase{"StretchedFarCorner", true, QPoint(19, 19), true}),
    [](const ::testing::TestParamInfo<PaintCase>& info) { return std::string(info.param.name); });

// ClearPicture after a black picture must leave HasPicture false and let the white background show
// through.
TEST(Paint, EmptyControlShowsItsBackground)
{
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    auto* control = new TImage(&window);
    control->setGeometry(0, 0, 10, 10);
    control->SetPicture(Filled(10, 10, Qt::black));
    control->ClearPicture();
    EXPECT_FALSE(control->HasPicture());
    EXPECT_EQ(window.grab(QRect(0, 0, 10, 10)).toImage().pixelColor(5, 5), QColor(Qt::white));
}

// Builds a 2 x 1 bitmap whose two pixels are written as 32-bit values. The next test reads
// 0xFFFF0000 as red and 0xFF0000FF as blue.
HBITMAP TwoPixelBitmap(std::uint32_t left, std::uint32_t right)
{
    HBITMAP bitmap = platform::NewBitmap(2, 1);
    BitmapPixels(bitmap)[0] = left;
    BitmapPixels(bitmap)[1] = right;
    return bitmap;
}

TEST(Bitmap, ControlShowsTheHandlesPixels)
{
    TImage control;
    control.SetBitmap(TwoPixelBitmap(0xFFFF0000u, 0xFF0000FFu));
    ASSERT_EQ(control.Picture().size(), QSize(2, 1));
    EXPECT_EQ(control.Picture().pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(control.Picture().pixelColor(1, 0), QColor(0, 0, 255));
}

// `kept` is a QImage taken out before the control's bitmap is replaced and then cleared. It must
// still show green afterwards.
TEST(Bitmap, PictureCopiedOutStaysValidAfterTheControlMovedOn)
{
    TImage control;
    control.SetBitmap(TwoPixelBitmap(0xFF00FF00u, 0xFF00FF00u));
    const QImage kept = control.Picture();
    control.SetBitmap(TwoPixelBitmap(0xFF000000u, 0xFF000000u));
    control.SetBitmap(nullptr);
    EXPECT_EQ(kept.pixelColor(1, 0), QColor(0, 255, 0));
}

// A null handle removes a picture the control already had.
TEST(Bitmap, NullHandleGivesNoPicture)
{
    TImage control;
    control.SetPicture(Filled(3, 3, Qt::red));
    control.SetBitmap(nullptr);
    EXPECT_FALSE(control.HasPicture());
}

}  // namespace
