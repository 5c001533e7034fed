// The pictures of the favourites and save-favourite windows' layouts: their
// sizes, their 8-bit form and what they show.
#include "platform/lcl/pictures.h"

#include <QColor>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace {

// Bytes are cast to unsigned before the shift so a byte of 0x80 or more adds no sign bits. The
// value is little-endian: bytes 0x36, 0x04 give 0x0436, which is 1078.
std::uint32_t U16(const QByteArray& b, int at)
{
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}
// Joins two 16-bit reads, the lower half first, into a little-endian 32-bit value.
std::uint32_t U32(const QByteArray& b, int at) { return U16(b, at) | U16(b, at + 2) << 16; }

// Visits every pixel row by row and adds each bool result of pick as 0 or 1, so an empty image
// counts 0.
int Count(const QImage& image, const std::function<bool(const QColor&)>& pick)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += pick(QColor(image.pixel(x, y)));
    return n;
}

bool PaleGreen(const QColor& c) { return c.green() > 200 && c.red() > 140 && c.red() < 225 && c.blue() < 225 && c.green() - c.red() > 25; }
bool PaleRed(const QColor& c) { return c.red() > 225 && c.green() > 150 && c.green() < 215 && c.red() - c.green() > 30; }
bool Red(const QColor& c) { return c.red() > 170 && c.green() < 70 && c.blue() < 70; }
bool Dark(const QColor& c) { return c.red() < 90 && c.green() < 90 && c.blue() < 100; }
bool Black(const QColor& c) { return c.red() < 30 && c.green() < 30 && c.blue() < 30; }
// Only exact neutral greys between 171 and 234 pass, because all three channels must be equal.
bool Grey(const QColor& c) { return c.red() > 170 && c.red() < 235 && c.red() == c.green() && c.green() == c.blue(); }
bool Orange(const QColor& c) { return c.red() > 230 && c.green() > 110 && c.green() < 180 && c.blue() < 60; }
bool White(const QColor& c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; }

// The picture's resource file name, with the width and height its BMP header must give.
struct LayoutPicture {
    const char* file;
    int width, height;
};

// Lets a failing parameterised test show the picture's file name instead of raw bytes.
void PrintTo(const LayoutPicture& p, std::ostream* os) { *os << p.file; }

class LayoutPictureFile : public ::testing::TestWithParam<LayoutPicture> {};

// Every one is an uncompressed 8-bit BMP with a full palette.
TEST_P(LayoutPictureFile, IsAnEightBitBmpOfItsSize)
{
    const LayoutPicture& p = GetParam();
    QFile file(QStringLiteral(":/quellmark/layout/") + QString::fromLatin1(p.file));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray b = file.readAll();
    // 54 bytes covers the 14-byte BMP file header and the 40-byte info header that the reads below
    // index into.
    ASSERT_GE(b.size(), 54);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // The info header holds width at offset 18, height at 22, bits per pixel at 28 and compression
    // at 30, where 0 means uncompressed. Pixel data starts at 1078, which is 54 plus a 256-entry
    // palette of 4 bytes each.
    EXPECT_EQ(U32(b, 18), static_cast<std::uint32_t>(p.width));
    EXPECT_EQ(U32(b, 22), static_cast<std::uint32_t>(p.height));
    EXPECT_EQ(U16(b, 28), 8u);
    EXPECT_EQ(U32(b, 30), 0u);
    EXPECT_EQ(U32(b, 10), 1078u);
    // BMP rows are padded to a multiple of 4 bytes. For width 35 that gives 36, and 36 * 35 + 1078
    // = 2338 bytes.
    const int row = (p.width + 3) / 4 * 4;
    EXPECT_EQ(b.size(), 1078 + row * p.height);
}

INSTANTIATE_TEST_SUITE_P(Pictures, LayoutPictureFile,
                         ::testing::Values(LayoutPicture{"rec.bmp", 102, 50}, LayoutPicture{"photo.bmp", 102, 50},
                                           LayoutPicture{"choose.bmp", 70, 70}, LayoutPicture{"delete.bmp", 70, 70},
                                           LayoutPicture{"deletephoto.bmp", 35, 35}));

TEST(FavoritesPictures, RecButtonIsAnOrangeButtonWithAWord)
{
    const QImage rec = RecButtonPicture();
    ASSERT_EQ(rec.size(), QSize(102, 50));
    EXPECT_EQ(rec.format(), QImage::Format_Indexed8);
    // More than half of the 5100 pixels, that is over 2550, must be orange.
    EXPECT_GT(Count(rec, Orange), 102 * 50 / 2);
    EXPECT_GT(Count(rec, White), 100);
    EXPECT_NE(rec, PhotoButtonPicture());
}

TEST(FavoritesPictures, ChooseTileIsPaleGreenWithARedCarAndADarkLensRim)
{
    const QImage tile = ChooseTilePicture();
    ASSERT_EQ(tile.size(), QSize(70, 70));
    // More than a third of 4900, that is over 1633 pixels.
    EXPECT_GT(Count(tile, PaleGreen), 70 * 70 / 3);
    EXPECT_GT(Count(tile, Red), 150);
    EXPECT_GT(Count(tile, Dark), 80);
}

TEST(FavoritesPictures, DeleteTileIsPaleRedWithADarkBin)
{
    const QImage tile = DeleteTilePicture();
    ASSERT_EQ(tile.size(), QSize(70, 70));
    EXPECT_GT(Count(tile, PaleRed), 70 * 70 / 3);
    EXPECT_GT(Count(tile, Dark), 500);
    EXPECT_EQ(Count(tile, Red), 0);
}

TEST(FavoritesPictures, DeletePhotoIconIsGreyWithABlackCameraCrossedOutInRed)
{
    const QImage icon = DeletePhotoTilePicture();
    ASSERT_EQ(icon.size(), QSize(35, 35));
    EXPECT_GT(Count(icon, Grey), 300);
    EXPECT_GT(Count(icon, Black), 150);
    EXPECT_GT(Count(icon, Red), 80);
    // The X runs corner to corner through the middle.
    EXPECT_TRUE(Red(QColor(icon.pixel(17, 17))));
    // (7,7) and (27,7) lie 7 pixels in from the top corners, one on each diagonal of the 35-pixel
    // square.
    EXPECT_TRUE(Red(QColor(icon.pixel(7, 7))));
    EXPECT_TRUE(Red(QColor(icon.pixel(27, 7))));
}

}  // namespace
