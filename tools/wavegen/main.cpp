// wavegen: makes the program's four sound cues at build time, short tones and
// chimes as 16-bit PCM mono wave files at 22050 Hz.
//
//   wavegen OUTPUT_FOLDER
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kRate = 22050;
constexpr double kLevel = 0.45;     // of full scale, leaving room where notes overlap
constexpr double kAttack = 0.006;   // seconds: a soft start avoids a click

struct Note {
    double start;     // seconds
    double length;    // seconds
    double frequency; // Hz
    double decay;     // per second: larger rings out faster
};

std::vector<std::int16_t> Render(const std::vector<Note>& notes)
{
    double end = 0;
    for (const Note& n : notes)
        end = std::max(end, n.start + n.length);
    std::vector<double> mix(static_cast<std::size_t>(std::ceil(end * kRate)), 0.0);
    for (const Note& n : notes) {
        const auto first = static_cast<std::size_t>(n.start * kRate);
        const auto count = static_cast<std::size_t>(n.length * kRate);
        for (std::size_t i = 0; i < count && first + i < mix.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double attack = std::min(1.0, t / kAttack);
            // A short fade at the very end so every note stops at zero.
            const double release = std::min(1.0, (n.length - t) / 0.01);
            const double envelope = attack * release * std::exp(-n.decay * t);
            const double phase = 2 * std::numbers::pi * n.frequency * t;
            mix[first + i] += envelope * (0.8 * std::sin(phase) + 0.2 * std::sin(2 * phase));
        }
    }
    std::vector<std::int16_t> samples;
    samples.reserve(mix.size());
    for (const double v : mix)
        samples.push_back(static_cast<std::int16_t>(std::lround(std::clamp(v * kLevel, -1.0, 1.0) * 32767)));
    return samples;
}

void Put16(std::string& out, std::uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

bool WriteWave(const std::filesystem::path& path, const std::vector<std::int16_t>& samples)
{
    constexpr std::uint16_t channels = 1, bits = 16, blockAlign = channels * bits / 8;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * blockAlign);
    std::string out = "RIFF";
    Put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, channels);
    Put32(out, kRate);
    Put32(out, kRate * blockAlign);
    Put16(out, blockAlign);
    Put16(out, bits);
    out += "data";
    Put32(out, dataBytes);
    for (const std::int16_t s : samples)
        Put16(out, static_cast<std::uint16_t>(s));
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "wavegen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: wavegen OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(out, ec);

    const struct {
        const char* file;
        std::vector<Note> notes;
    } cues[] = {
        // START opens the source: two rising notes.
        {"start.WAV", {{0.00, 0.14, 659.3, 6}, {0.12, 0.26, 987.8, 8}}},
        // START while the source already runs: two short equal beeps.
        {"startavvio.WAV", {{0.00, 0.09, 880.0, 4}, {0.15, 0.09, 880.0, 4}}},
        // STOP: three falling notes.
        {"stop.wav", {{0.00, 0.13, 987.8, 6}, {0.12, 0.13, 659.3, 6}, {0.24, 0.22, 440.0, 8}}},
        // A target recorded: a bright rising chime that rings out.
        {"inserito.wav", {{0.00, 0.45, 1046.5, 7}, {0.08, 0.42, 1318.5, 7}, {0.16, 0.38, 1568.0, 7}}},
    };
    bool ok = true;
    for (const auto& cue : cues)
        ok = WriteWave(out / cue.file, Render(cue.notes)) && ok;
    return ok ? 0 : 1;
}
