// artgen: draws every picture of the program at build time and writes them as
// BMP files, with a Qt resource list (pictures.qrc) that compiles them in.
//
//   artgen OUTPUT_FOLDER
//
// OUTPUT_FOLDER/pictures/ gets the named pictures, OUTPUT_FOLDER/layout/ the
// pictures that belong to the windows' layouts (no names). The program looks the named ones up
// by their exact names, which the qrc gives as aliases (names may hold a blank).
#include "art.h"
#include "bmp.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using artgen::Button;
using artgen::Tone;

struct Picture {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::size_t expectedSize;
};

constexpr std::size_t kPictureCount = 86;
constexpr std::size_t kTotalBytes = 717244;
constexpr double kCompassStep = 11.25;  // 32 directions
constexpr double kRadarStep = 40;       // nine frames, one turn

std::vector<Picture> NamedPictures()
{
    constexpr std::size_t large8 = 8822, button42 = 2926, button50 = 3678;
    std::vector<Picture> all;
    for (int n = 0; n < 32; ++n)
        all.push_back({"bussola_good_" + std::to_string(n), artgen::Bmp8(artgen::Compass(Tone::Good, n * kCompassStep)), large8});
    for (int n = 0; n < 32; ++n)
        all.push_back({"bussola_grey_" + std::to_string(n), artgen::Bmp8(artgen::Compass(Tone::Grey, n * kCompassStep)), large8});
    all.push_back({"radar_88_88_grey", artgen::Bmp8(artgen::Compass(Tone::Grey, 0, false)), large8});
    // Frame 1 points to the upper right, frame 9 straight up, one turn clockwise.
    for (int n = 1; n <= 9; ++n)
        all.push_back({"radar_88_88 " + std::to_string(n), artgen::Bmp8(artgen::Radar(n * kRadarStep)), large8});
    all.push_back({"cosa", artgen::Bmp8(artgen::Cosa()), 1118});
    all.push_back({"splash", artgen::Bmp32(artgen::Splash()), 31030});
    const struct {
        const char* name;
        Button button;
        std::size_t size;
    } buttons[] = {{"guida", Button::Help, button42},    {"close", Button::Close, button42},
                   {"savepos", Button::SavePos, button42}, {"start", Button::Start, button50},
                   {"stop", Button::Stop, button50}};
    for (const auto& b : buttons) {
        all.push_back({b.name, artgen::Bmp8(artgen::ButtonFace(b.button, false)), b.size});
        all.push_back({std::string(b.name) + "_d", artgen::Bmp8(artgen::ButtonFace(b.button, true)), b.size});
    }
    return all;
}

// Blanks are fine in a resource alias but awkward in file names.
std::string FileName(std::string name)
{
    for (char& ch : name)
        if (ch == ' ')
            ch = '-';
    return name + ".bmp";
}

bool Write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: artgen OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(out / "pictures", ec);
    std::filesystem::create_directories(out / "layout", ec);

    const std::vector<Picture> pictures = NamedPictures();
    std::size_t total = 0;
    bool ok = pictures.size() == kPictureCount;
    std::string qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/quellmark\">\n";
    for (const Picture& p : pictures) {
        if (p.bytes.size() != p.expectedSize) {
            std::fprintf(stderr, "artgen: %s is %zu bytes, not %zu\n", p.name.c_str(), p.bytes.size(), p.expectedSize);
            ok = false;
        }
        total += p.bytes.size();
        ok = Write(out / "pictures" / FileName(p.name), p.bytes) && ok;
        qrc += "  <file alias=\"pictures/" + p.name + "\">pictures/" + FileName(p.name) + "</file>\n";
    }
    if (total != kTotalBytes) {
        std::fprintf(stderr, "artgen: the pictures make %zu bytes, not %zu\n", total, kTotalBytes);
        ok = false;
    }
    // The windows' layout pictures: 8-bit pictures, except the 24-bit icon.
    const struct {
        const char* file;
        std::vector<std::uint8_t> bytes;
    } layout[] = {
        {"photo.bmp", artgen::Bmp8(artgen::PhotoButton())},
        {"icon.bmp", artgen::Bmp24(artgen::WindowIcon())},
        {"rec.bmp", artgen::Bmp8(artgen::RecButton())},
        {"choose.bmp", artgen::Bmp8(artgen::ChooseTile())},
        {"delete.bmp", artgen::Bmp8(artgen::DeleteTile())},
        {"deletephoto.bmp", artgen::Bmp8(artgen::DeletePhotoTile())},
    };
    for (const auto& picture : layout) {
        ok = Write(out / "layout" / picture.file, picture.bytes) && ok;
        qrc += std::string("  <file>layout/") + picture.file + "</file>\n";
    }
    qrc += "</qresource>\n</RCC>\n";
    ok = Write(out / "pictures.qrc", std::vector<std::uint8_t>(qrc.begin(), qrc.end())) && ok;
    return ok ? 0 : 1;
}
