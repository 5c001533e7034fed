// Where a picture control paints its picture: at its own size, stretched, or
// scaled with its proportions kept, from the top-left corner or centred.
#include "platform/lcl/image_control.h"
#include "tests/gui/qt_environment.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <ostream>

namespace {

const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

struct Placement {
    const char* what;
    int boxWidth, boxHeight;
    int pictureWidth, pictureHeight;
    bool stretch, proportional, center;
    QRect expected;
};

void PrintTo(const Placement& p, std::ostream* os) { *os << p.what; }

class PicturePlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(PicturePlacement, PaintsWhereTheSettingsSay)
{
    const Placement& p = GetParam();
    TImage image;
    image.resize(p.boxWidth, p.boxHeight);
    image.SetStretch(p.stretch);
    image.SetProportional(p.proportional);
    image.SetCenter(p.center);
    QImage picture(p.pictureWidth, p.pictureHeight, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    image.SetPicture(picture);
    EXPECT_EQ(image.DestRect(), p.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PicturePlacement,
    ::testing::Values(
        Placement{"own size, top-left, clipped", 90, 80, 320, 240, false, false, false, QRect(0, 0, 320, 240)},
        Placement{"stretched over the whole box", 58, 26, 102, 50, true, false, false, QRect(0, 0, 58, 26)},
        // The favourites preview: a large photo shrinks to the box's width, the
        // height rounded down; a small one stays at its own size, top-left.
        Placement{"large photo shrinks to fit", 90, 80, 320, 240, true, true, false, QRect(0, 0, 90, 67)},
        Placement{"proportional alone shrinks a large one", 90, 80, 320, 240, false, true, false, QRect(0, 0, 90, 67)},
        Placement{"proportional never enlarges without stretch", 90, 80, 60, 40, false, true, false, QRect(0, 0, 60, 40)},
        Placement{"tall photo fits the height", 90, 80, 100, 400, true, true, false, QRect(0, 0, 20, 80)},
        // The photo window: scaled up or down to fit, centred.
        Placement{"small photo grows and is centred", 238, 190, 60, 40, true, true, true, QRect(0, 16, 238, 158)},
        Placement{"large tall photo shrinks and is centred", 238, 190, 480, 640, true, true, true, QRect(48, 0, 142, 190)},
        Placement{"centred at its own size", 90, 80, 60, 40, false, false, true, QRect(15, 20, 60, 40)}));

TEST(PicturePlacement, NoPictureNoPlace)
{
    TImage image;
    image.resize(90, 80);
    image.SetStretch(true);
    image.SetProportional(true);
    EXPECT_TRUE(image.DestRect().isNull());
}

TEST(PicturePlacement, PaintedPixelsFollowThePlace)
{
    TImage image;
    image.resize(90, 80);
    image.SetProportional(true);
    image.SetStretch(true);
    image.SetCenter(true);
    QImage picture(30, 10, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    image.SetPicture(picture);
    // 30 x 10 grows to 90 x 30, centred: rows 25 to 54 are blue, the rest not.
    const QImage shot = image.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(45, 40)), QColor(Qt::blue));
    EXPECT_EQ(QColor(shot.pixel(0, 25)), QColor(Qt::blue));
    EXPECT_NE(QColor(shot.pixel(45, 10)), QColor(Qt::blue));
    EXPECT_NE(QColor(shot.pixel(45, 70)), QColor(Qt::blue));
}

}  // namespace
