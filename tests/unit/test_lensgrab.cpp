// The camera module for real: lensgrab.so bound from the program folder through
// the program's binding, GStreamer's test picture in place of the camera, the
// photo decoded by the real image loader and its GPS fields read back by exiv2.
// The registry file beside this test program names the camera; the cases share
// it and run one at a time.
#include "favorites/camera_binding.h"
#include "favorites/camera_capture.h"
#include "platform/bitmap.h"
#include "platform/camera_api.h"
#include "platform/dynlib.h"
#include "platform/fake_version.h"
#include "platform/program_folder.h"
#include "platform/utf16.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace {

using ImageLoaderFn = HBITMAP (*)(const char16_t*);

// Decimal degrees read back from a photo's EXIF GPS block, negative for south and west.
struct GpsPosition {
    double latitude;
    double longitude;
};

// Turns an EXIF degrees/minutes/seconds triple into signed decimal degrees, or NaN when either tag
// is absent or the value does not hold exactly three rationals. Example: 45/1, 27/1, 5113/100
// gives 45 + 27/60 + 51.13/3600 ≈ 45.4642028, and a reference equal to negative makes it
// -45.4642028.
double Coordinate(const Exiv2::ExifData& exif, const char* key, const char* refKey, const char* negative)
{
    const auto value = exif.findKey(Exiv2::ExifKey(key));
    const auto ref = exif.findKey(Exiv2::ExifKey(refKey));
    if (value == exif.end() || ref == exif.end() || value->count() != 3)
        return NAN;
    double result = 0;
    for (long i = 0; i < 3; ++i) {
        const Exiv2::Rational r = value->toRational(i);
        // Each rational is divided by 60 to the power of its index, so index 0 counts degrees, 1
        // minutes and 2 seconds.
        result += static_cast<double>(r.first) / r.second / std::pow(60.0, static_cast<double>(i));
    }
    // The whole reference text is compared, so any value other than exactly negative keeps the
    // result positive.
    return ref->toString() == negative ? -result : result;
}

// A position comes back only when both latitude and longitude decode; one missing coordinate makes
// the whole position absent.
std::optional<GpsPosition> ReadGps(const fs::path& photo)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(photo.string(), false);
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    GpsPosition position{Coordinate(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", "S"),
                         Coordinate(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", "W")};
    if (std::isnan(position.latitude) || std::isnan(position.longitude))
        return std::nullopt;
    return position;
}

// Whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets a fresh temporary folder, a registry file naming the test device and a camera
// binding made anew through a loader pointed at the program folder. TearDown runs the exit
// procedures, then removes the loader, the registry file and the folder.
class Lensgrab : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qm-lensgrab-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so the string's own buffer is handed over and
        // afterwards names the created folder.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // Only the path: the shoots folder is not created here, so tests can check that the
        // capture makes it.
        shoots = folder / "shoots";
        SetCamera("test");
        // The binding globals are cleared so the assertion below proves that this SetUp bound the
        // module, not a binding left over from an earlier test.
        CameraLibraryLoaded = false;
        CameraLibraryHandle = 0;
        fnCameraCapture = nullptr;
        ExitProc = nullptr;
        platform::SetModuleLoader(&programFolder);
        CameraBinding_Init();
        ASSERT_NE(fnCameraCapture, nullptr) << "lensgrab.so binds fnCameraCapture";
    }
    void TearDown() override
    {
        RunExitProcs();
        platform::SetModuleLoader(nullptr);
        fs::remove(RegistryFile());
        fs::remove_all(folder);
    }

    // The registry file in this test program's folder, which the module reads.
    static fs::path RegistryFile() { return fs::path(platform::ExecutableFolder()) / "registry.txt"; }
    // Truncates and rewrites the file, so the last device set is the only one the module can read.
    static void SetCamera(const std::string& device)
    {
        std::ofstream(RegistryFile()) << "[HKEY_LOCAL_MACHINE\\Software\\Quellmark\\Camera]\nDevice = \"" << device
                                      << "\"\n";
    }
    // The photo's name as the program makes it, with its "\" separators.
    std::string ProgramPath(const fs::path& photo) const
    {
        // Example: /tmp/qm-lensgrab-Ab12Cd/shoots/1_2.jpg becomes
        // \tmp\qm-lensgrab-Ab12Cd\shoots\1_2.jpg.
        std::string path = photo.string();
        for (char& c : path)
            if (c == '/')
                c = '\\';
        return path;
    }
    // Leftover part files start with a dot, as the planted .1_2.jpg.part-Ab12Cd shows, so any dot
    // entry counts. The error_code overload turns a missing shoots folder into an empty listing,
    // hence false.
    bool LeftoverTempFiles() const
    {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(shoots, ec))
            if (entry.path().filename().string().front() == '.')
                return true;
        return false;
    }

    platform::DlopenLoader programFolder{QM_TEST_PROGRAM_DIR};
    platform::ScopedFakeVersion version{5};
    fs::path folder;
    fs::path shoots;
};

struct Target {
    const char* what;
    double latitude;
    double longitude;
};

// gtest prints the parameter through this, so a failing case is named by its what text.
void PrintTo(const Target& t, std::ostream* os) { *os << t.what; }

class LensgrabPositions : public Lensgrab, public ::testing::WithParamInterface<Target> {};

TEST_P(LensgrabPositions, PhotoDecodesAndCarriesTheTargetInItsGpsFields)
{
    const Target& t = GetParam();
    ASSERT_FALSE(fs::exists(shoots));
    const fs::path photo = shoots / "45464203_9189982.jpg";
    std::string detail;
    // true selects the English message, as the refusal cases show; detail receives the module's
    // own text for the failure message.
    const std::optional<std::string> failure = CapturePhoto(t.latitude, t.longitude, ProgramPath(photo), true, &detail);
    // gtest streams the message only when the assertion fails, so *failure is read only when it
    // holds a value.
    ASSERT_FALSE(failure.has_value()) << *failure << ": " << detail;
    ASSERT_TRUE(fs::is_regular_file(photo)) << "the shoots folder is made when missing";
    EXPECT_FALSE(LeftoverTempFiles());

    const HMODULE aygshell = programFolder.Load(u"aygshell.dll");
    ASSERT_GE(aygshell, 32u);
    // The image loader comes from the aygshell.dll in the program folder, so the photo is decoded
    // by the same loader the program uses.
    const auto load = reinterpret_cast<ImageLoaderFn>(programFolder.Symbol(aygshell, u"SHLoadImageFile"));
    ASSERT_NE(load, nullptr);
    HBITMAP bitmap = load(platform::Widen(photo.string()).c_str());
    EXPECT_EQ(BitmapWidth(bitmap), 320);  // the test source's picture size
    EXPECT_EQ(BitmapHeight(bitmap), 240);
    DeleteObject(bitmap);
    programFolder.Free(aygshell);

    const std::optional<GpsPosition> position = ReadGps(photo);
    ASSERT_TRUE(position.has_value());
    EXPECT_NEAR(position->latitude, t.latitude, 1e-6);
    EXPECT_NEAR(position->longitude, t.longitude, 1e-6);
}

// Every sign combination, the corner -90/-180, and a latitude of 10.99999999999. Its seconds come
// to just under 60, so they must carry into a whole minute and degree and read back within 1e-6 of
// 11.
INSTANTIATE_TEST_SUITE_P(
    Targets, LensgrabPositions,
    ::testing::Values(Target{"Milan, north and east", 45.464203, 9.189982},
                      Target{"Sydney, south and east", -33.8688197, 151.2092955},
                      Target{"New York, north and west", 40.7127753, -74.0059728},
                      Target{"the corner of the range", -90.0, -180.0},
                      Target{"seconds that round up to a whole minute", 10.99999999999, -0.0000000001}));

TEST_F(Lensgrab, ReplacesAnOldPhotoWholeAndClearsAKilledWritesLeftover)
{
    fs::create_directory(shoots);
    const fs::path photo = shoots / "1_2.jpg";
    // An old photo, a part file named after this photo, and one named after a different photo.
    std::ofstream(photo) << "old photo";
    std::ofstream(shoots / ".1_2.jpg.part-Ab12Cd") << "half a photo from a killed write";
    std::ofstream(shoots / ".other.jpg.part-Ab12Cd") << "another photo's";
    ASSERT_FALSE(CapturePhoto(1.5, 2.5, ProgramPath(photo), false).has_value());
    EXPECT_NE(ReadAll(photo), "old photo");
    // Only the part file carrying this photo's name is cleared; another photo's leftover is kept.
    EXPECT_FALSE(fs::exists(shoots / ".1_2.jpg.part-Ab12Cd"));
    EXPECT_TRUE(fs::exists(shoots / ".other.jpg.part-Ab12Cd"));
    EXPECT_NEAR(ReadGps(photo)->latitude, 1.5, 1e-6);
}

TEST_F(Lensgrab, APhotoTakenAsRootInAUsersFolderStaysTheUsers)
{
    // A run through sudo: the folder is the user's, the program runs as root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can take a photo into another user's folder";
    constexpr uid_t kUser = 65534;
    constexpr gid_t kGroup = 65534;
    // Only the temporary folder changes owner; shoots and the photo are made by the capture and
    // must take that owner.
    ASSERT_EQ(::chown(folder.c_str(), kUser, kGroup), 0);
    const fs::path photo = shoots / "45464203_9189982.jpg";
    ASSERT_FALSE(CapturePhoto(45.464203, 9.189982, ProgramPath(photo), false).has_value());
    for (const fs::path& made : {shoots, photo}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_uid, kUser) << made << " is the folder owner's";
        EXPECT_EQ(st.st_gid, kGroup) << made;
    }
}

// One way a capture is refused: the device to name, the photo path under the fixture folder, the
// latitude passed, the code fnCameraCapture returns, and the message CapturePhoto gives in each
// language.
struct Refusal {
    const char* what;
    const char* device;  // registry value
    const char* photo;   // below the test folder
    double latitude;
    int code;
    const char* english;
    const char* italian;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.what; }

class LensgrabRefusals : public Lensgrab, public ::testing::WithParamInterface<Refusal> {};

TEST_P(LensgrabRefusals, ClearMessageAndTheOldPhotoKept)
{
    const Refusal& r = GetParam();
    // The device is rewritten after SetUp bound the module, and the expected codes show the new
    // device takes effect for the next capture.
    SetCamera(r.device);
    fs::create_directory(shoots);
    const fs::path photo = folder / r.photo;
    if (fs::exists(photo.parent_path()))
        std::ofstream(photo) << "old photo";

    // Zeroed, so a nonzero first character shows that the module wrote a detail.
    char16_t detail[64] = {};
    // The raw entry point takes the backslash path as UTF-16, the two coordinates, and the detail
    // buffer with its length.
    const int code = fnCameraCapture(platform::Widen(ProgramPath(photo)).c_str(), r.latitude, 9.0, detail, 64);
    EXPECT_EQ(code, r.code);
    EXPECT_NE(detail[0], 0) << "a detail for every failure";
    // The same refusal through CapturePhoto: true gives the English message, false the Italian
    // one.
    EXPECT_EQ(CapturePhoto(r.latitude, 9.0, ProgramPath(photo), true), r.english);
    EXPECT_EQ(CapturePhoto(r.latitude, 9.0, ProgramPath(photo), false), r.italian);
    if (fs::exists(photo.parent_path())) {
        EXPECT_EQ(ReadAll(photo), "old photo");
    }
    EXPECT_FALSE(LeftoverTempFiles());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LensgrabRefusals,
    ::testing::Values(
        Refusal{"no camera at the device", "/nonexistent/video9", "shoots/1_2.jpg", 45.0, CameraNoDevice,
                "No camera found", "Nessuna fotocamera trovata"},
        Refusal{"a device that is no camera", "/dev/null", "shoots/1_2.jpg", 45.0, CameraCaptureFailed,
                "The camera could not take the picture", "La fotocamera non ha scattato la foto"},
        Refusal{"the shoots folder cannot be made", "test", "missing/shoots/1_2.jpg", 45.0, CameraWriteFailed,
                "The photo could not be saved", "Impossibile salvare la foto"},
        Refusal{"latitude out of range", "test", "shoots/1_2.jpg", 90.5, CameraBadArgument,
                "target data incorrect. Out of range", "dati obbiettivo non corretti. Oltre i limiti"},
        Refusal{"latitude not a number", "test", "shoots/1_2.jpg", NAN, CameraBadArgument,
                "target data incorrect. Out of range", "dati obbiettivo non corretti. Oltre i limiti"}));

// A null path is refused, and a four-slot detail is cut so that its last slot holds the
// terminator. An empty path with no detail buffer at all is refused too.
TEST_F(Lensgrab, NoPathAndACutDetail)
{
    char16_t detail[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(fnCameraCapture(nullptr, 1, 2, detail, 4), CameraBadArgument);
    EXPECT_EQ(detail[3], 0);
    EXPECT_EQ(fnCameraCapture(u"", 1, 2, nullptr, 0), CameraBadArgument);
}

// No fixture here, so nothing binds the module; with the function pointer null, CapturePhoto
// answers as if no camera were present.
TEST(LensgrabUnbound, WithoutTheModuleTheCaptureFailsAsWithoutACamera)
{
    fnCameraCapture = nullptr;
    EXPECT_EQ(CapturePhoto(1, 2, "/tmp/none.jpg", true), "No camera found");
}

}  // namespace
#pragma GCC diagnostic pop
