// The real aygshell module, loaded from the program folder by name.
#include "platform/bitmap.h"
#include "platform/dynlib.h"
#include "platform/program_folder.h"
#include "platform/utf16.h"
#include "tests/support/progressive_jpeg.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using LoadImageFn = HBITMAP (*)(const char16_t*);

const std::string kFixtures = QM_TEST_JPEG_DIR;

class AygshellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetProgramFolderForTesting(QM_TEST_PROGRAM_DIR);
        module = LoadLibraryW(u"aygshell.dll");
        ASSERT_GE(module, 32u) << "aygshell.so missing from " << QM_TEST_PROGRAM_DIR;
        load = reinterpret_cast<LoadImageFn>(GetProcAddressW(module, u"SHLoadImageFile"));
        ASSERT_NE(load, nullptr);
        std::string pattern = (fs::temp_directory_path() / "qm-jpeg-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
    }
    void TearDown() override
    {
        if (module >= 32)
            FreeLibrary(module);
        platform::SetProgramFolderForTesting("");
        fs::remove_all(scratch);
    }

    HBITMAP Load(const std::string& path) const { return load(platform::Widen(path).c_str()); }

    static std::vector<char> Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }
    std::string Put(const std::string& name, const std::vector<char>& bytes) const
    {
        const std::string path = (scratch / name).string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // A named pipe with no writer: opening it for reading would wait forever.
    std::string Fifo() const
    {
        const std::string path = (scratch / "pipe.jpg").string();
        ::mkfifo(path.c_str(), 0600);
        return path;
    }

    HMODULE module = 0;
    LoadImageFn load = nullptr;
    fs::path scratch;
};

struct Sample {
    int x, y;
    int r, g, b;
};

// JPEG is lossy; colours come back close, not exact.
constexpr int kTolerance = 16;

TEST_F(AygshellTest, DecodesAJpegAtItsOwnSizeWithItsColours)
{
    struct Case {
        const char* file;
        int width, height;
        std::vector<Sample> samples;
    };
    const Case cases[] = {
        {"red_blue_16x8.jpg", 16, 8, {{1, 1, 255, 0, 0}, {5, 6, 255, 0, 0}, {14, 1, 0, 0, 255}, {10, 6, 0, 0, 255}}},
        {"grey_10x6.jpg", 10, 6, {{0, 0, 128, 128, 128}, {9, 5, 128, 128, 128}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        HBITMAP bitmap = Load(kFixtures + "/" + c.file);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(BitmapWidth(bitmap), c.width);
        EXPECT_EQ(BitmapHeight(bitmap), c.height);
        const std::uint32_t* pixels = BitmapPixels(bitmap);
        for (int i = 0; i < c.width * c.height; ++i)
            ASSERT_EQ(pixels[i] >> 24, 0xFFu) << "pixel " << i << " not opaque";
        for (const Sample& s : c.samples) {
            const std::uint32_t p = pixels[s.y * c.width + s.x];
            SCOPED_TRACE(testing::Message() << "at " << s.x << "," << s.y << std::hex << " 0x" << p);
            EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), s.r, kTolerance);
            EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), s.g, kTolerance);
            EXPECT_NEAR(static_cast<int>(p & 0xFF), s.b, kTolerance);
        }
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

TEST_F(AygshellTest, TakesTheProgramsPathsWithBackslashesAndNonAsciiNames)
{
    const std::vector<char> jpeg = Bytes(kFixtures + "/red_blue_16x8.jpg");
    Put("foto \xC3\xA8 45,5.jpg", jpeg);
    HBITMAP bitmap = Load(scratch.string() + "\\foto \xC3\xA8 45,5.jpg");
    EXPECT_EQ(BitmapWidth(bitmap), 16);
    DeleteObject(bitmap);
}

TEST_F(AygshellTest, GivesNullForWhatItCannotDecode)
{
    std::vector<char> text{'h', 'e', 'l', 'l', 'o'};
    const std::string cases[] = {
        kFixtures + "/damaged.jpg",
        kFixtures + "/truncated.jpg",
        kFixtures + "/missing.jpg",
        Put("empty.jpg", {}),
        Put("text.jpg", text),
        Put("marker-only.jpg", {'\xFF', '\xD8'}),
        scratch.string(),  // a folder
        Fifo(),
        "",
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Load(path), nullptr);
    }
    EXPECT_EQ(load(nullptr), nullptr);
}

// Frame headers that claim absurd or empty sizes are refused before any
// pixel memory is asked for.
TEST_F(AygshellTest, RefusesFramesOfAbsurdOrEmptySize)
{
    const std::vector<char> jpeg = Bytes(kFixtures + "/red_blue_16x8.jpg");
    std::size_t frame = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == 0xC0) {
            frame = i;
            break;
        }
    ASSERT_NE(frame, 0u) << "no baseline frame header in the fixture";
    // After the marker: length (2), precision (1), height (2), width (2).
    const std::pair<unsigned, unsigned> sizes[] = {{60000, 60000}, {65535, 1}, {1, 65535}, {0, 16}};
    for (const auto& [height, width] : sizes) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        std::vector<char> patched = jpeg;
        patched[frame + 5] = static_cast<char>(height >> 8);
        patched[frame + 6] = static_cast<char>(height & 0xFF);
        patched[frame + 7] = static_cast<char>(width >> 8);
        patched[frame + 8] = static_cast<char>(width & 0xFF);
        HBITMAP bitmap = Load(Put("patched.jpg", patched));
        EXPECT_EQ(bitmap, nullptr);
        DeleteObject(bitmap);
    }
}

// A sound JPEG made here with the real encoder, one colour all over.
std::vector<char> EncodeGreen(int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < pixels.size(); i += 3)
        pixels[i + 1] = 128;
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(encoder, pixels.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 50, 0);
    std::vector<char> out;
    if (rc == 0)
        out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return out;
}

TEST_F(AygshellTest, SidesUpTo16384PixelsDecodeAndLongerOnesAreRefused)
{
    const std::pair<int, bool> cases[] = {{16384, true}, {16385, false}};
    for (const auto& [width, decodes] : cases) {
        SCOPED_TRACE(width);
        const std::vector<char> jpeg = EncodeGreen(width, 8);
        ASSERT_FALSE(jpeg.empty());
        HBITMAP bitmap = Load(Put("wide.jpg", jpeg));
        EXPECT_EQ(bitmap != nullptr, decodes);
        // Decoded at an eighth, still over 1024 pixels long.
        EXPECT_EQ(BitmapWidth(bitmap), decodes ? width / 8 : 0);
        DeleteObject(bitmap);
    }
}

// A picture far larger than any box it is shown in is decoded at the
// decoder's smallest scale that keeps its longer side at least 1024 pixels;
// up to 1024 pixels it keeps its own size.
TEST_F(AygshellTest, LargePicturesAreDecodedReducedToNoLessThan1024PixelsOnTheLongerSide)
{
    struct Case {
        int width, height;
        int decodedWidth, decodedHeight;
    };
    const Case cases[] = {
        {1024, 768, 1024, 768},   // no larger than needed
        {1025, 10, 1025, 10},     // 7/8 would be under 1024
        {3000, 2000, 1125, 750},  // 3/8
        {2000, 4000, 750, 1500},  // 3/8; a quarter would be 1000 long
        {4096, 100, 1024, 25},    // 1/4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const std::vector<char> jpeg = EncodeGreen(c.width, c.height);
        ASSERT_FALSE(jpeg.empty());
        HBITMAP bitmap = Load(Put("large.jpg", jpeg));
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(BitmapWidth(bitmap), c.decodedWidth);
        EXPECT_EQ(BitmapHeight(bitmap), c.decodedHeight);
        const std::uint32_t middle = BitmapPixels(bitmap)[(c.decodedHeight / 2) * c.decodedWidth + c.decodedWidth / 2];
        EXPECT_NEAR(static_cast<int>((middle >> 8) & 0xFF), 128, kTolerance);
        EXPECT_NEAR(static_cast<int>((middle >> 16) & 0xFF), 0, kTolerance);
        DeleteObject(bitmap);
    }
}

// A progressive JPEG is decoded in one pass over the picture per scan.
// Encoders write about ten; a file of more than a hundred is refused before
// anything is decoded, as a picture that cannot be loaded. Noisy pictures have
// entropy-coded data full of stuffed 0xFF bytes, and restart markers between
// every few blocks do not hide a scan from the count.
TEST_F(AygshellTest, ProgressiveJpegsOfUpToAHundredScansDecodeAndMoreAreRefused)
{
    struct Case {
        int scans;
        unsigned restartInterval;
        bool decodes;
    };
    const Case cases[] = {
        {progressive_jpeg::kOrdinaryProgression, 0, true},
        {progressive_jpeg::kSequential, 1, true},
        {100, 0, true},
        {100, 1, true},
        {101, 0, false},
        {101, 1, false},
        {101, 3, false},
        {883, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scans << " scans, restart interval " << c.restartInterval);
        const std::vector<unsigned char> jpeg = progressive_jpeg::Encode(48, 32, c.scans, c.restartInterval);
        ASSERT_FALSE(jpeg.empty());
        HBITMAP bitmap = Load(Put("scans.jpg", std::vector<char>(jpeg.begin(), jpeg.end())));
        EXPECT_EQ(bitmap != nullptr, c.decodes);
        EXPECT_EQ(BitmapWidth(bitmap), c.decodes ? 48 : 0);
        EXPECT_EQ(BitmapHeight(bitmap), c.decodes ? 32 : 0);
        DeleteObject(bitmap);
    }
}

// Only the decoder's own markers count: start-of-scan bytes inside a comment
// or an application segment (where a camera keeps its thumbnail), or after
// the end of the picture, are no scans of it.
TEST_F(AygshellTest, ScanMarkersInsideSegmentsOrAfterTheEndAreNotCounted)
{
    const std::vector<unsigned char> jpeg = progressive_jpeg::Encode(48, 32, progressive_jpeg::kOrdinaryProgression);
    ASSERT_GT(jpeg.size(), 2u);
    // 200 start-of-scan headers, each of a sound length.
    std::vector<unsigned char> fakeScans;
    for (int i = 0; i < 200; ++i)
        fakeScans.insert(fakeScans.end(), {0xFF, 0xDA, 0x00, 0x02});
    const auto segment = [&fakeScans](unsigned char marker) {
        std::vector<unsigned char> out{0xFF, marker};
        const std::size_t length = fakeScans.size() + 2;
        out.push_back(static_cast<unsigned char>(length >> 8));
        out.push_back(static_cast<unsigned char>(length & 0xFF));
        out.insert(out.end(), fakeScans.begin(), fakeScans.end());
        return out;
    };
    struct Case {
        const char* where;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    for (const auto& [where, marker] : {std::pair{"in a comment", 0xFE}, std::pair{"in an application segment", 0xE1}}) {
        std::vector<unsigned char> bytes(jpeg.begin(), jpeg.begin() + 2);
        const std::vector<unsigned char> inserted = segment(static_cast<unsigned char>(marker));
        bytes.insert(bytes.end(), inserted.begin(), inserted.end());
        bytes.insert(bytes.end(), jpeg.begin() + 2, jpeg.end());
        cases.push_back({where, bytes});
    }
    // Read on past the end-of-image marker, these would count: whether the
    // marker is taken for one that stands alone or for a segment whose
    // length is the next two bytes, the fake scans come right after it.
    std::vector<unsigned char> trailing = jpeg;
    trailing.insert(trailing.end(), {0x00, 0x02});
    trailing.insert(trailing.end(), fakeScans.begin(), fakeScans.end());
    cases.push_back({"after the end of the picture", trailing});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        HBITMAP bitmap = Load(Put("marked.jpg", std::vector<char>(c.bytes.begin(), c.bytes.end())));
        EXPECT_EQ(BitmapWidth(bitmap), 48);
        DeleteObject(bitmap);
    }
}

// A segment whose length (0 or 1) does not even cover its own two bytes: the
// decoder reads on right after them without a warning where it passes over a
// segment unread (an application segment, a comment, the number of lines), so
// the scans behind one are decoded and count as any others. A hundred of them
// still show; more are refused, wherever the short segment stands.
TEST_F(AygshellTest, ScansBehindASegmentTooShortForItsLengthCount)
{
    struct Form {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    const Form forms[] = {
        {"application segment of length 0", {0xFF, 0xE1, 0x00, 0x00}},
        {"comment of length 1", {0xFF, 0xFE, 0x00, 0x01}},
        {"number of lines of length 0", {0xFF, 0xDC, 0x00, 0x00}},
        {"JFIF application segment of length 1", {0xFF, 0xE0, 0x00, 0x01}},
        {"Adobe application segment of length 0", {0xFF, 0xEE, 0x00, 0x00}},
        {"after fill bytes", {0xFF, 0xFF, 0xFF, 0xE1, 0x00, 0x00}},
        {"two in a row", {0xFF, 0xE1, 0x00, 0x00, 0xFF, 0xFE, 0x00, 0x01}},
    };
    struct Picture {
        int scans;
        std::vector<unsigned char> jpeg;
    };
    std::vector<Picture> pictures;
    for (const int scans : {100, 101, 883}) {
        pictures.push_back({scans, progressive_jpeg::Encode(48, 32, scans)});
        ASSERT_GT(pictures.back().jpeg.size(), 2u);
    }
    // Where the short segment goes: right after the start-of-image marker,
    // or between the first scan and the second (the encoder stuffs every 0xFF
    // of its data, so 0xFF 0xDA is only ever a start-of-scan marker).
    const auto secondScan = [](const std::vector<unsigned char>& jpeg) {
        const unsigned char marker[] = {0xFF, 0xDA};
        const auto first = std::search(jpeg.begin(), jpeg.end(), std::begin(marker), std::end(marker));
        return first == jpeg.end() ? jpeg.end() : std::search(first + 2, jpeg.end(), std::begin(marker), std::end(marker));
    };
    for (const Form& form : forms) {
        for (const bool betweenScans : {false, true}) {
            for (const Picture& picture : pictures) {
                SCOPED_TRACE(testing::Message() << form.what << (betweenScans ? " before the second scan, " : " after the start, ")
                                                << picture.scans << " scans");
                const std::vector<unsigned char>& jpeg = picture.jpeg;
                const auto at = betweenScans ? secondScan(jpeg) : jpeg.begin() + 2;
                ASSERT_NE(at, jpeg.end());
                std::vector<char> bytes(jpeg.begin(), at);
                bytes.insert(bytes.end(), form.bytes.begin(), form.bytes.end());
                bytes.insert(bytes.end(), at, jpeg.end());
                HBITMAP bitmap = Load(Put("short.jpg", bytes));
                const bool shows = picture.scans <= 100;
                EXPECT_EQ(BitmapWidth(bitmap), shows ? 48 : 0);
                EXPECT_EQ(BitmapHeight(bitmap), shows ? 32 : 0);
                DeleteObject(bitmap);
            }
        }
    }
}

TEST(Bitmap, HelpersReadAndFreeOurRecord)
{
    EXPECT_EQ(platform::NewBitmap(0, 5), nullptr);
    EXPECT_EQ(platform::NewBitmap(5, -1), nullptr);
    EXPECT_EQ(BitmapWidth(nullptr), 0);
    EXPECT_EQ(BitmapPixels(nullptr), nullptr);
    EXPECT_FALSE(DeleteObject(nullptr));
    HBITMAP bitmap = platform::NewBitmap(3, 2);
    ASSERT_NE(bitmap, nullptr);
    BitmapPixels(bitmap)[5] = 0xFF123456u;
    EXPECT_EQ(BitmapWidth(bitmap), 3);
    EXPECT_EQ(BitmapHeight(bitmap), 2);
    EXPECT_EQ(BitmapPixels(bitmap)[5], 0xFF123456u);
    EXPECT_TRUE(DeleteObject(bitmap));
}

}  // namespace
