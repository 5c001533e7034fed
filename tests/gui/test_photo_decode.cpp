// A photo decoded for display, as the user meets it: the PHOTO button of the
// shown main window and a click on a favourite in the shown favourites
// window, with the real image loader module. The wait cursor is up while the
// loader runs and gone afterwards, whether the photo decodes or not; a photo
// of far too many scans is refused as one that cannot be loaded, also when an
// empty segment the decoder reads on past stands before them.
#include "favorites/form6.h"
#include "platform/fake_file_service.h"
#include "platform/lcl/image_control.h"
#include "tests/gui/favorites_fixture.h"
#include "tests/support/progressive_jpeg.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment(WindowTestStartUp));

const std::string kLat = "45.464203";
const std::string kLon = "9.189982";

// The override cursor at each call of the loader (none: no override), and
// the real loader's answer.
std::vector<std::optional<Qt::CursorShape>> cursorsSeen;
TSHLoadImageFile realLoader = nullptr;

HBITMAP RecordingLoader(const char16_t* path)
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    cursorsSeen.push_back(cursor ? std::optional(cursor->shape()) : std::nullopt);
    return realLoader(path);
}

struct PhotoCase {
    const char* name;
    const char* fixture;    // a file of tests/fixtures/jpeg, or null for...
    int scans;              // ...a noisy 48 x 32 progressive JPEG of this many scans
    bool emptySegmentFirst; // with an application segment of length 0 right after its start
    QSize decoded;          // empty: no picture
};

// Names the case in the test's name and output.
void PrintTo(const PhotoCase& photo, std::ostream* out) { *out << photo.name; }

const PhotoCase kPhotos[] = {
    {"Sound", "photo_320x240.jpg", 0, false, QSize(320, 240)},
    {"Damaged", "damaged.jpg", 0, false, QSize()},
    {"HundredScans", nullptr, 100, false, QSize(48, 32)},
    {"TooManyScans", nullptr, 101, false, QSize()},
    {"TooManyScansBehindAnEmptySegment", nullptr, 101, true, QSize()},
};

class PhotoDecodeTest : public FavoritesFixture, public ::testing::WithParamInterface<PhotoCase> {
protected:
    void SetUp() override
    {
        FavoritesFixture::SetUp();
        realLoader = SHLoadImageFile;
        SHLoadImageFile = RecordingLoader;
        cursorsSeen.clear();
        ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    void TearDown() override
    {
        while (QGuiApplication::overrideCursor() != nullptr)
            QGuiApplication::restoreOverrideCursor();  // so that one failure does not spread
        FavoritesFixture::TearDown();
    }

    void PutPhoto(const std::string& path)
    {
        const PhotoCase& photo = GetParam();
        if (photo.fixture != nullptr) {
            PutJpeg(photo.fixture, path);
            return;
        }
        std::vector<unsigned char> jpeg = progressive_jpeg::Encode(48, 32, photo.scans);
        ASSERT_FALSE(jpeg.empty());
        if (photo.emptySegmentFirst)
            jpeg.insert(jpeg.begin() + 2, {0xFF, 0xE1, 0x00, 0x00});
        PutFile(path, std::string(jpeg.begin(), jpeg.end()));
    }

    // The loader ran once, under the wait cursor, and the cursor is back.
    static void ExpectDecodedOnceUnderTheWaitCursor()
    {
        ASSERT_EQ(cursorsSeen.size(), 1u);
        EXPECT_EQ(cursorsSeen[0], std::optional(Qt::WaitCursor));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor was left on";
    }

    // Real files; launches are recorded, never run.
    platform::ScopedFakeFileService files{platform::FakeFileService::Files::Real};
};

TEST_P(PhotoDecodeTest, ThePhotoButtonDecodesUnderTheWaitCursor)
{
    CreateWindows();
    SetTargetFields(kLat, kLon);
    PutPhoto(Photo(kLat, kLon, ".jpg"));
    form->Image2->show();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 10000));

    Click(form->Image2);

    ExpectDecodedOnceUnderTheWaitCursor();
    // A photo that cannot be loaded opens the window empty.
    EXPECT_TRUE(Form6->isVisible());
    EXPECT_EQ(Form6->Image1->HasPicture(), GetParam().decoded.isValid());
    if (GetParam().decoded.isValid()) {
        EXPECT_EQ(Form6->Image1->Picture().size(), GetParam().decoded);
    }
}

TEST_P(PhotoDecodeTest, TheFavouritesPreviewDecodesUnderTheWaitCursor)
{
    WriteSettings("[settaggi]\r\nenglish=1\r\n\r\n[favorites]\r\nCar=" + kLon + ";" + kLat + "\r\n");
    CreateWindows();
    PutPhoto(Photo(kLat, kLon, ".jpg"));
    OpenFavoritesWindow();

    ClickEntry(0);

    ExpectDecodedOnceUnderTheWaitCursor();
    EXPECT_TRUE(Form4->Image2->isVisibleTo(Form4));  // the photo exists
    EXPECT_EQ(Form4->Image1->HasPicture(), GetParam().decoded.isValid());
    if (GetParam().decoded.isValid()) {
        EXPECT_EQ(Form4->Image1->Picture().size(), GetParam().decoded);
    }
}

INSTANTIATE_TEST_SUITE_P(Photos, PhotoDecodeTest, ::testing::ValuesIn(kPhotos),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
