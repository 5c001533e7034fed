/*
 * Tests the picture resources: PictureBytes returns a named picture's raw bitmap file and
 * PictureByName its decoded image, and both throw EResNotFound for any name not registered. The
 * fixture calls RegisterPictures once before its first test, so each test can look pictures up
 * directly. The helpers read little-endian header fields, list every expected picture with its
 * side, bit depth and file size, and measure images by colour. They find the centroid angle of
 * selected pixels for the compass and radar frames and the mean grey over a rectangle for the
 * pressed-button shadow.
 */
#include "screen/pictures.h"
#include "core/shared_state.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Reads a little-endian 16-bit value at byte offset at. Each byte goes through uint8_t first so
// that a byte above 127 is not sign-extended into the high bits.
std::uint32_t U16(const QByteArray& b, int at)
{
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}
// Low half first: bytes 0x76 0x22 0x00 0x00 give 0x2276 = 8822, the size of an 88-pixel 8-bit
// file.
std::uint32_t U32(const QByteArray& b, int at) { return U16(b, at) | U16(b, at + 2) << 16; }

// One picture as it should be stored: its name, its square side in pixels, its bits per pixel and
// its whole file size in bytes.
struct Expected {
    std::string name;
    int size;  // width = height
    int bits;
    // For 8 bits this is 1078 bytes of header and palette plus padded rows: 88 × 88 + 1078 = 8822,
    // and 5 pixels pad to 8, so 8 × 5 + 1078 = 1118. For 32 bits it is 54 + 88 × 88 × 4 = 31030.
    int fileBytes;
};

// Builds 64 compass frames, the grey dial, 9 radar frames (with a space before the number), cosa,
// splash, 6 small buttons and 4 larger ones: 86 entries in all.
std::vector<Expected> AllPictures()
{
    std::vector<Expected> all;
    for (const char* set : {"bussola_good_", "bussola_grey_"})
        for (int n = 0; n < 32; ++n)
            all.push_back({set + std::to_string(n), 88, 8, 8822});
    all.push_back({"radar_88_88_grey", 88, 8, 8822});
    for (int n = 1; n <= 9; ++n)
        all.push_back({"radar_88_88 " + std::to_string(n), 88, 8, 8822});
    all.push_back({"cosa", 5, 8, 1118});
    all.push_back({"splash", 88, 32, 31030});
    for (const char* b : {"guida", "close", "savepos"})
        for (const char* suffix : {"", "_d"})
            all.push_back({std::string(b) + suffix, 42, 8, 2926});
    for (const char* b : {"start", "stop"})
        for (const char* suffix : {"", "_d"})
            all.push_back({std::string(b) + suffix, 50, 8, 3678});
    return all;
}

// Degrees clockwise from up of the centroid of the pixels that `pick` selects,
// seen from the picture's centre; -1 when nothing is picked.
template <typename Pick>
double CentroidAngle(const QImage& image, Pick pick, int* count = nullptr)
{
    // Pixel centres sit at x + 0.5. With an even side such as 88 the centre falls between pixels
    // 43 and 44, so the picture is symmetric about it.
    const double cx = image.width() / 2.0, cy = image.height() / 2.0;
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (pick(QColor(image.pixel(x, y)), x + 0.5 - cx, y + 0.5 - cy)) {
                sx += x + 0.5 - cx;
                sy += y + 0.5 - cy;
                ++n;
            }
    if (count)
        *count = n;
    if (n == 0)
        return -1;
    // Image y grows downward, so atan2(x, -y) measures clockwise from up. A centroid at (0, -10)
    // gives 0°, one at (10, 0) gives 90°, and one at (-10, 0) gives -90°, which becomes 270°.
    const double d = std::atan2(sx / n, -sy / n) * 180 / std::numbers::pi;
    return d < 0 ? d + 360 : d;
}

// Takes the shorter way round: 350° and 10° give fmod 340, so the result is 20.
double AngleGap(double a, double b)  // smallest difference, degrees
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

// The pointer cone's outer part: nearer the centre a few pixels would swing the
// direction too much.
bool RedPointer(QColor c, double dx, double dy)
{
    // The pixel must be strongly red, with green and blue both low, and lie more than 8 pixels
    // from the centre.
    return std::hypot(dx, dy) > 8 && c.red() > 150 && c.green() < 90 && c.blue() < 90;
}
// The grey cone is darker than anything else inside the ring of ticks.
bool GreyPointer(QColor c, double dx, double dy)
{
    const double r = std::hypot(dx, dy);
    // A red channel below 120 is enough for this test because the grey pictures have equal
    // channels. Only the band 8 < r < 27 counts.
    return r > 8 && r < 27 && c.red() < 120;
}
// Selects bluish pixels and ignores the offsets, so the whole frame counts.
bool Sweep(QColor c, double, double) { return c.blue() > 200 && c.red() < 180 && c.blue() > c.green(); }

// Mean qGray over the half-open rectangle [x0, x1) × [y0, y1). Every caller passes a non-empty
// rectangle.
double Luminance(const QImage& image, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
            sum += qGray(image.pixel(x, y));
    return sum / n;
}

class Pictures : public ::testing::Test {
protected:
    // Runs once before the first test of this fixture, so every test finds the pictures
    // registered.
    static void SetUpTestSuite() { RegisterPictures(); }
};

}  // namespace

TEST_F(Pictures, EveryNameIsRegisteredWithItsSizeAndTheTotalAddsUp)
{
    const auto all = AllPictures();
    ASSERT_EQ(all.size(), 86u);
    std::int64_t total = 0;
    for (const Expected& e : all) {
        SCOPED_TRACE(e.name);
        const QByteArray b = PictureBytes(e.name);
        EXPECT_EQ(b.size(), e.fileBytes);
        total += b.size();
    }
    // The total is 74 × 8822 + 1118 + 31030 + 6 × 2926 + 4 × 3678 = 717244.
    EXPECT_EQ(total, 717244);
}

TEST_F(Pictures, HeadersAreUncompressedBottomUpWindowsBitmaps)
{
    for (const Expected& e : AllPictures()) {
        SCOPED_TRACE(e.name);
        const QByteArray b = PictureBytes(e.name);
        ASSERT_GE(b.size(), 54);
        EXPECT_EQ(b.left(2), QByteArray("BM"));
        EXPECT_EQ(U32(b, 2), static_cast<std::uint32_t>(b.size()));
        // Offset 10 holds where the pixels start. For 8 bits that is the 54-byte header plus 256
        // four-byte palette entries, 1078; 32-bit files have no palette, so it is 54.
        EXPECT_EQ(U32(b, 10), e.bits == 8 ? 1078u : 54u);
        EXPECT_EQ(U32(b, 14), 40u);  // BITMAPINFOHEADER
        EXPECT_EQ(U32(b, 18), static_cast<std::uint32_t>(e.size));
        EXPECT_EQ(U32(b, 22), static_cast<std::uint32_t>(e.size));  // positive: rows bottom-up
        EXPECT_EQ(U16(b, 26), 1u);
        EXPECT_EQ(U16(b, 28), static_cast<std::uint32_t>(e.bits));
        EXPECT_EQ(U32(b, 30), 0u);  // no compression
        if (e.bits == 8) {
            const std::uint32_t used = U32(b, 46);
            // Offset 46 is the count of palette colours used, where 0 means all 256.
            EXPECT_TRUE(used == 0 || used == 256) << used;  // a full palette
        }
    }
}

TEST_F(Pictures, RowsAreStoredBottomUpAndDecodeToTheSamePixels)
{
    // Reading the raw file bottom-up must give exactly what the decoder shows.
    for (const std::string name : {"bussola_good_5", "radar_88_88 2", "guida_d", "cosa"}) {
        SCOPED_TRACE(name);
        const QByteArray b = PictureBytes(name);
        const QImage image = PictureByName(name);
        const int w = image.width(), h = image.height();
        // Rows are padded to a multiple of 4 bytes: 5 becomes 8, 42 becomes 44, and 88 stays 88.
        const int stride = (w + 3) / 4 * 4;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // File row 0 is the bottom of the image, so image row y is stored at file row h -
                // 1 - y.
                const int index = static_cast<std::uint8_t>(b[1078 + (h - 1 - y) * stride + x]);
                const int p = 54 + index * 4;  // blue, green, red, 0
                const QRgb raw = qRgb(static_cast<std::uint8_t>(b[p + 2]), static_cast<std::uint8_t>(b[p + 1]),
                                      static_cast<std::uint8_t>(b[p]));
                // qRgb always gives full alpha, so the decoded pixel's alpha is forced to 0xFF
                // before the two are compared.
                ASSERT_EQ(raw, image.pixel(x, y) | 0xFF000000u) << x << "," << y;
            }
    }
}

TEST_F(Pictures, SplashIsOpaqueThirtyTwoBit)
{
    const QByteArray b = PictureBytes("splash");
    // Byte 3 of each 4-byte pixel is alpha, and every one of them must be 255.
    for (int i = 54; i < b.size(); i += 4)
        ASSERT_EQ(static_cast<std::uint8_t>(b[i + 3]), 255) << "pixel " << (i - 54) / 4;
    const QImage image = PictureByName("splash");
    EXPECT_EQ(image.size(), QSize(88, 88));
    // The red car sits above the dark blue caption.
    int red = 0, caption = 0;
    double redRows = 0;
    for (int y = 0; y < 88; ++y)
        for (int x = 0; x < 88; ++x) {
            const QColor c(image.pixel(x, y));
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90) {
                ++red;
                redRows += y;
            }
            // Caption pixels lie in the bottom 24 rows (y ≥ 64), with blue more than 40 above red.
            caption += y >= 64 && c.blue() > c.red() + 40 && c.red() < 90;
        }
    ASSERT_GT(red, 50);
    // The mean row of the red pixels must be above row 60, that is, the car sits higher than the
    // caption.
    EXPECT_LT(redRows / red, 60);
    EXPECT_GT(caption, 30);
}

TEST_F(Pictures, CompassPointsClockwiseFromUpInBothSets)
{
    for (int n = 0; n < 32; ++n) {
        SCOPED_TRACE(n);
        int picked = 0;
        const double good = CentroidAngle(PictureByName("bussola_good_" + std::to_string(n)), RedPointer, &picked);
        EXPECT_GT(picked, 40);
        // The 32 frames are 360 / 32 = 11.25° apart, so frame 8 should point at 90°, within 3°.
        EXPECT_LT(AngleGap(good, n * 11.25), 3.0) << good;
        const double grey = CentroidAngle(PictureByName("bussola_grey_" + std::to_string(n)), GreyPointer, &picked);
        EXPECT_GT(picked, 40);
        EXPECT_LT(AngleGap(grey, n * 11.25), 3.0) << grey;
    }
    // The quarters by name: up, right, down, left.
    const double quarter[] = {0, 90, 180, 270};
    // Frames 0, 8, 16 and 24 are the four quarters.
    for (int q = 0; q < 4; ++q)
        EXPECT_LT(AngleGap(CentroidAngle(PictureByName("bussola_good_" + std::to_string(q * 8)), RedPointer), quarter[q]), 3.0);
}

TEST_F(Pictures, GreySetAndDialAreGreyAndTheDialHasNoPointer)
{
    for (const std::string name : {"bussola_grey_0", "bussola_grey_13", "radar_88_88_grey"}) {
        SCOPED_TRACE(name);
        const QImage image = PictureByName(name);
        EXPECT_EQ(image.size(), QSize(88, 88));
        for (int y = 0; y < 88; ++y)
            for (int x = 0; x < 88; ++x) {
                const QColor c(image.pixel(x, y));
                ASSERT_TRUE(c.red() == c.green() && c.green() == c.blue()) << x << "," << y;
            }
    }
    int picked = -1;
    // The dial has no dark pixels in the ring, so nothing is picked. The -1 that CentroidAngle
    // then returns is ignored here.
    CentroidAngle(PictureByName("radar_88_88_grey"), GreyPointer, &picked);
    EXPECT_EQ(picked, 0);
}

TEST_F(Pictures, RadarSweepTurnsClockwiseOnceOverNineFrames)
{
    std::vector<double> angles;
    for (int n = 1; n <= 9; ++n) {
        int picked = 0;
        angles.push_back(CentroidAngle(PictureByName("radar_88_88 " + std::to_string(n)), Sweep, &picked));
        EXPECT_GT(picked, 20) << n;
    }
    EXPECT_GT(angles[0], 0);  // frame 1: upper right
    EXPECT_LT(angles[0], 90);
    double turned = 0;
    for (int i = 0; i < 9; ++i) {
        // Each step is measured forward, modulo 360, and frame 9 wraps back to frame 1. The sum
        // over a closed cycle is a multiple of 360. With nine steps each between 25 and 55, that
        // sum lies between 225 and 495, so only 360 (exactly one turn) can pass.
        const double step = std::fmod(angles[(i + 1) % 9] - angles[i] + 360, 360);
        EXPECT_GT(step, 25) << "frame " << i + 1;
        EXPECT_LT(step, 55) << "frame " << i + 1;
        turned += step;
    }
    EXPECT_NEAR(turned, 360, 1e-6);
}

TEST_F(Pictures, CosaIsSolidRed)
{
    const QImage image = PictureByName("cosa");
    ASSERT_EQ(image.size(), QSize(5, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(image.pixel(x, y) & 0xFFFFFF, 0xDE0000u);
}

TEST_F(Pictures, PressedButtonsAreShadowedAlongTheTopAndLeftOnly)
{
    for (const std::string name : {"guida", "close", "savepos", "start", "stop"}) {
        SCOPED_TRACE(name);
        const QImage up = PictureByName(name);
        const QImage down = PictureByName(name + "_d");
        ASSERT_EQ(up.size(), down.size());
        const int s = up.width();
        // The top band is rows 2–3 over columns 8 to s - 8 (for s = 42, columns 8–33). Pressed, it
        // must be more than 25 grey levels darker.
        EXPECT_LT(Luminance(down, 8, 2, s - 8, 4), Luminance(up, 8, 2, s - 8, 4) - 25);  // top edge
        EXPECT_LT(Luminance(down, 2, 8, 4, s - 8), Luminance(up, 2, 8, 4, s - 8) - 25);  // left edge
        // The lower right part of the face is untouched.
        EXPECT_NEAR(Luminance(down, s / 2, s - 6, s - 6, s - 3), Luminance(up, s / 2, s - 6, s - 6, s - 3), 2);
        EXPECT_NEAR(Luminance(down, s - 5, s / 2, s - 3, s - 6), Luminance(up, s - 5, s / 2, s - 3, s - 6), 2);
    }
}

TEST_F(Pictures, OnlyExactNamesAreFound)
{
    // Each of these must fail: wrong case, a stray blank, an index out of range or with a leading
    // zero, the empty name, file names and paths.
    const char* unknown[] = {"radar_88_88_1", "radar_88_88 0", "radar_88_88 10", "radar_88_88 01",
                             "bussola_good_32", "bussola_good_", "bussola_good_-1", "Splash", "splash ",
                             " splash", "", "guida_D", "photo.bmp", "../layout/icon.bmp", "TForm1"};
    for (const char* name : unknown) {
        SCOPED_TRACE(name);
        EXPECT_THROW(PictureBytes(name), EResNotFound);
        EXPECT_THROW(PictureByName(name), EResNotFound);
    }
    try {
        PictureByName("radar_88_88_1");
        FAIL();
    } catch (const EResNotFound& e) {
        // The message quotes the requested name.
        EXPECT_STREQ(e.what(), "Resource \"radar_88_88_1\" not found");
    }
}

TEST_F(Pictures, RegistrationEmptiesCurrentPicture)
{
    // Registering again empties CurrentPicture and keeps every picture available.
    CurrentPicture = "splash";
    RegisterPictures();
    EXPECT_EQ(CurrentPicture, "");
    EXPECT_EQ(PictureBytes("splash").size(), 31030);
}

TEST_F(Pictures, LayoutPicturesPhotoButtonAndIcon)
{
    const QImage photo = PhotoButtonPicture();
    ASSERT_EQ(photo.size(), QSize(102, 50));
    EXPECT_EQ(photo.format(), QImage::Format_Indexed8);
    int orange = 0, white = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 102; ++x) {
            const QColor c(photo.pixel(x, y));
            orange += c.red() > 230 && c.green() > 110 && c.green() < 180 && c.blue() < 60;
            // White counts only inside columns 7–95, which leaves the border out.
            white += c.red() > 240 && c.green() > 240 && c.blue() > 240 && x > 6 && x < 96;
        }
    // More than half of the 102 × 50 = 5100 pixels must be orange.
    EXPECT_GT(orange, 102 * 50 / 2);
    EXPECT_GT(white, 150);  // the word on the face
    EXPECT_EQ(WindowIconPicture().size(), QSize(32, 32));

    // The icon is 24-bit with no palette. Its 96-byte rows need no padding, so the file is 54 + 32
    // × 32 × 3 = 3126 bytes.
    QFile icon(":/quellmark/layout/icon.bmp");
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
    const QByteArray b = icon.readAll();
    EXPECT_EQ(U16(b, 28), 24u);
    EXPECT_EQ(b.size(), 54 + 32 * 32 * 3);
}
