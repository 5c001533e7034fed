/*
 * Builds RIFF/WAVE files byte by byte and checks that platform::ParseWave accepts good ones,
 * rejects bad ones, and never reports samples past the bytes present, even for every truncation of
 * one file. Further tests check the shipped cue files, the paths that PlaySoundW and PlaySoundCue
 * hand to an installed player, and the ALSA player on missing files and devices. The Sound fixture
 * gives each test its own temporary folder. On teardown it removes the installed player and the
 * test program folder, so later tests start from the defaults.
 */
#include "platform/fake_sound.h"
#include "platform/program_folder.h"
#include "platform/sound.h"
#include "platform/utf16.h"
#include "screen/sound_cue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits of v little-endian, low byte first; for example, 0x1234 becomes 0x34 then
// 0x12.
void Put16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Writes a little-endian 32-bit value as two 16-bit halves, low half first.
void Put32(Bytes& b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Copies exactly four characters, so every id passed in must have four, padded with blanks as in
// "fmt ".
void PutId(Bytes& b, const char* id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(id[i]));
}

// Builds a chunk header plus its body. When claimed is given, it replaces the real body size in
// the header, so tests can make a chunk lie about its length.
Bytes Chunk(const char* id, const Bytes& body, std::optional<std::uint32_t> claimed = std::nullopt)
{
    Bytes b;
    PutId(b, id);
    Put32(b, claimed.value_or(static_cast<std::uint32_t>(body.size())));
    b.insert(b.end(), body.begin(), body.end());
    // An odd body gets one pad byte that the size field does not count, so a 5-byte LIST chunk
    // takes 8 + 6 bytes in the file.
    if (body.size() % 2)
        b.push_back(0);
    return b;
}

// Builds the 16-byte PCM format body: tag, channels, rate, byte rate, block align, bits.
Bytes Fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
          std::optional<std::uint16_t> blockAlign = std::nullopt)
{
    // By default the block align is one frame's bytes; for example, 2 channels of 24 bits give 6.
    // Passing blockAlign lets a case disagree with channels and bits.
    const std::uint16_t align = blockAlign.value_or(static_cast<std::uint16_t>(channels * bits / 8));
    Bytes b;
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    // The byte rate is derived from the block align; for example, 22050 * 2 = 44100 for 16-bit
    // mono.
    Put32(b, rate * align);
    Put16(b, align);
    Put16(b, bits);
    return b;
}

// Builds a format body with tag 0xFFFE at 22050 Hz whose sample type is subFormat. In the cases
// below, 1 is accepted as PCM and 3 is refused as float.
Bytes Extensible(std::uint16_t channels, std::uint16_t bits, std::uint16_t subFormat)
{
    Bytes b = Fmt(0xFFFE, channels, 22050, bits);
    Put16(b, 22);    // extra bytes
    Put16(b, bits);  // valid bits
    Put32(b, 4);     // channel mask
    Put16(b, subFormat);
    // These 14 fixed bytes follow the 2-byte subFormat. Together with the valid bits and channel
    // mask they fill the 22 extra bytes declared above, giving a 40-byte body.
    for (const std::uint8_t v : {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
        b.push_back(v);
    return b;
}

// The RIFF size counts the form id and all chunks, but not the 8-byte RIFF header itself. Claimed
// overrides that size, and form replaces WAVE for the negative cases.
Bytes Riff(const std::vector<Bytes>& chunks, std::optional<std::uint32_t> claimed = std::nullopt, const char* form = "WAVE")
{
    Bytes body;
    PutId(body, form);
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    PutId(b, "RIFF");
    Put32(b, claimed.value_or(static_cast<std::uint32_t>(body.size())));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Sample bytes are a constant filler; the parser looks only at their count.
Bytes Samples(std::size_t n) { return Bytes(n, 0x11); }

// Keeps the first keep bytes of a copy, to model a file cut short.
Bytes Cut(Bytes b, std::size_t keep)
{
    b.resize(keep);
    return b;
}

// A 12-byte RIFF header, a 24-byte fmt chunk and an 8-byte data header put the samples at offset
// 44; the 100 sample bytes bring the file to 144 bytes.
const Bytes kGood = Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", Samples(100))});

// One parser case; the expected fields are compared only when valid is true.
struct WaveCase {
    const char* what;
    Bytes file;
    bool valid;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::size_t dataOffset = 0;
    std::size_t dataBytes = 0;
};

// Expected offsets follow the layout. Extensible: 12 + 8 + 40 + 8 = 68. LIST first: 12 + 8 + 6 +
// 24 + 8 = 58. Data first: 12 + 8 = 20. Lengths keep whole frames: 20 bytes of 24-bit stereo
// (6-byte frames) give 18, and Cut(kGood, 95) leaves 51 sample bytes of 16-bit mono, so 50.
std::vector<WaveCase> WaveCases()
{
    return {
        {"16-bit mono", kGood, true, 1, 22050, 16, 44, 100},
        {"8-bit stereo", Riff({Chunk("fmt ", Fmt(1, 2, 8000, 8)), Chunk("data", Samples(40))}), true, 2, 8000, 8, 44, 40},
        {"24-bit stereo keeps whole frames", Riff({Chunk("fmt ", Fmt(1, 2, 48000, 24)), Chunk("data", Samples(20))}), true,
         2, 48000, 24, 44, 18},
        {"extensible PCM", Riff({Chunk("fmt ", Extensible(1, 16, 1)), Chunk("data", Samples(8))}), true, 1, 22050, 16, 68, 8},
        {"other chunks first, odd size padded",
         Riff({Chunk("LIST", Samples(5)), Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", Samples(10))}), true, 1, 22050,
         16, 58, 10},
        {"data before fmt", Riff({Chunk("data", Samples(10)), Chunk("fmt ", Fmt(1, 1, 22050, 16))}), true, 1, 22050, 16, 20, 10},
        {"data longer than the file: what is there", Cut(kGood, 44 + 51), true, 1, 22050, 16, 44, 50},
        {"data chunk claims 4 GB", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", Samples(10), 0xFFFFFFFFu)}),
         true, 1, 22050, 16, 44, 10},
        {"no samples at all", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", {})}), true, 1, 22050, 16, 44, 0},
        {"empty file", {}, false},
        {"header only", Cut(kGood, 12), false},
        {"shorter than a header", Cut(kGood, 11), false},
        {"not RIFF", [] { Bytes b = kGood; b[3] = 'X'; return b; }(), false},
        {"not WAVE", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", Samples(4))}, std::nullopt, "AVI "), false},
        {"no fmt", Riff({Chunk("data", Samples(10))}), false},
        {"no data", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16))}), false},
        {"cut inside fmt", Cut(kGood, 30), false},
        {"cut inside the data header", Cut(kGood, 40), false},
        {"fmt too short", Riff({Chunk("fmt ", Cut(Fmt(1, 1, 22050, 16), 14)), Chunk("data", Samples(4))}), false},
        {"huge chunk hides fmt",
         Riff({Chunk("LIST", Samples(4), 0xFFFFFFF0u), Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", Samples(4))}), false},
        {"RIFF size smaller than its form", [] { Bytes b = kGood; b[4] = 1; b[5] = b[6] = b[7] = 0; return b; }(), false},
        {"RIFF size ends before data", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", Samples(4))}, 28), false},
        {"ADPCM", Riff({Chunk("fmt ", Fmt(2, 1, 22050, 4, 256)), Chunk("data", Samples(4))}), false},
        {"float", Riff({Chunk("fmt ", Fmt(3, 1, 22050, 32)), Chunk("data", Samples(4))}), false},
        {"extensible float", Riff({Chunk("fmt ", Extensible(1, 32, 3)), Chunk("data", Samples(4))}), false},
        {"no channels", Riff({Chunk("fmt ", Fmt(1, 0, 22050, 16, 2)), Chunk("data", Samples(4))}), false},
        {"nine channels", Riff({Chunk("fmt ", Fmt(1, 9, 22050, 16)), Chunk("data", Samples(36))}), false},
        {"rate 0", Riff({Chunk("fmt ", Fmt(1, 1, 0, 16)), Chunk("data", Samples(4))}), false},
        {"12 bits", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 12, 2)), Chunk("data", Samples(4))}), false},
        {"block size disagrees", Riff({Chunk("fmt ", Fmt(1, 2, 22050, 16, 2)), Chunk("data", Samples(4))}), false},
    };
}

class Sound : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own folder, named by process id and test name, so concurrent runs and
        // separate tests never share files.
        dir_ = std::filesystem::temp_directory_path() /
               ("qm_sound_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        // Clearing the player and the program folder here means the next test sees the real
        // defaults.
        platform::SetSoundPlayer(nullptr);
        platform::SetProgramFolderForTesting("");
        // Passing the error_code keeps a failed removal from throwing during teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Writes bytes to a file in the test folder and returns its path for the players.
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::filesystem::path dir_;
};

}  // namespace

TEST(WaveReader, GoodBadAndTruncatedFiles)
{
    for (const WaveCase& c : WaveCases()) {
        SCOPED_TRACE(c.what);
        const auto info = platform::ParseWave(c.file);
        // Validity is checked first, and only valid results have their fields compared.
        ASSERT_EQ(info.has_value(), c.valid);
        if (!info)
            continue;
        EXPECT_EQ(info->channels, c.channels);
        EXPECT_EQ(info->sampleRate, c.rate);
        EXPECT_EQ(info->bitsPerSample, c.bits);
        EXPECT_EQ(info->dataOffset, c.dataOffset);
        EXPECT_EQ(info->dataBytes, c.dataBytes);
        // The reported samples must end inside the file given.
        EXPECT_LE(info->dataOffset + info->dataBytes, c.file.size());
    }
}

TEST(WaveReader, EveryCutOfAGoodFileIsSafe)
{
    // Whatever the cut, the samples reported lie inside the bytes present.
    const Bytes file = Riff({Chunk("LIST", Samples(7)), Chunk("fmt ", Extensible(2, 16, 1)), Chunk("data", Samples(64))});
    // Tries every prefix length, from an empty file up to the whole file.
    for (std::size_t keep = 0; keep <= file.size(); ++keep) {
        const Bytes cut = Cut(file, keep);
        const auto info = platform::ParseWave(cut);
        if (info) {
            EXPECT_LE(info->dataOffset + info->dataBytes, keep) << keep;
        }
    }
}

TEST(SoundCueFiles, TheFourCuesAreShortMonoPcmTones)
{
    // Reads the real cue files from the program folder fixed at build time.
    const std::string folder = QM_PROGRAM_DIR "/sounds/";
    for (const char* name : {"start.WAV", "startavvio.WAV", "stop.wav", "inserito.wav"}) {
        SCOPED_TRACE(name);
        std::ifstream in(folder + name, std::ios::binary);
        ASSERT_TRUE(in) << "missing";
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto info = platform::ParseWave(file);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->channels, 1);
        EXPECT_EQ(info->sampleRate, 22050u);
        EXPECT_EQ(info->bitsPerSample, 16);
        // Mono 16-bit data has 2 bytes per sample, so 8820 bytes at 22050 Hz would be 0.2 seconds.
        const double seconds = info->dataBytes / 2.0 / 22050;
        EXPECT_GT(seconds, 0.1);
        EXPECT_LT(seconds, 0.6);
        int peak = 0;
        // Stops once a full 2-byte sample no longer fits, and assembles each little-endian pair as
        // a signed 16-bit sample.
        for (std::size_t i = info->dataOffset; i + 1 < info->dataOffset + info->dataBytes; i += 2)
            peak = std::max(peak, std::abs(static_cast<std::int16_t>(file[i] | file[i + 1] << 8)));
        EXPECT_GT(peak, 5000);  // audible, not silence
    }
}

TEST_F(Sound, PlaySoundWHandsTheLinuxPathToThePlayerAndReportsItsResult)
{
    platform::RecordingSoundPlayer fake;
    platform::SetSoundPlayer(&fake);
    // Backslashes in the wide path become slashes before the player sees it, and the player's
    // result is passed back.
    EXPECT_TRUE(PlaySoundW(u"/opt/q\\sounds\\start.WAV", 0, 0));
    fake.result = false;
    EXPECT_FALSE(PlaySoundW(u"/opt/q/sounds/stop.wav", 0, 0));
    EXPECT_EQ(fake.Played(), (std::vector<std::string>{"/opt/q/sounds/start.WAV", "/opt/q/sounds/stop.wav"}));
}

TEST_F(Sound, CuePlaysTheExpandedPathInTheProgramFolder)
{
    platform::RecordingSoundPlayer fake;
    fake.result = false;  // an unplayable cue goes unnoticed
    platform::SetSoundPlayer(&fake);
    platform::SetProgramFolderForTesting("/opt/quell/bin/../app");
    // The program folder gets a trailing slash but is not normalized.
    EXPECT_EQ(ProgramFolder(), "/opt/quell/bin/../app/");
    // The cue paths come out with "..", "." and backslashes resolved against the folder.
    PlaySoundCue("sounds\\start.WAV");
    PlaySoundCue("sounds\\.\\x\\..\\inserito.wav");
    EXPECT_EQ(fake.Played(),
              (std::vector<std::string>{"/opt/quell/app/sounds/start.WAV", "/opt/quell/app/sounds/inserito.wav"}));
}

TEST_F(Sound, RealProgramFolderEndsWithSlash)
{
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
}

TEST_F(Sound, AlsaPlayerIsSilentWithoutFileOrDevice)
{
    platform::AlsaSoundPlayer alsa;
    // A missing file fails, and so does a folder.
    EXPECT_FALSE(alsa.Play((dir_ / "missing.wav").string()));
    EXPECT_FALSE(alsa.Play(dir_.string()));  // a folder
    // 300 bytes that do not form a RIFF file fail too.
    EXPECT_FALSE(alsa.Play(Write("noise.wav", Bytes(300, 0x5A))));
    // A valid file with no samples succeeds.
    EXPECT_TRUE(alsa.Play(Write("empty.wav", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", {})}))));

    // A good file on a device that does not exist gives up at once.
    platform::AlsaSoundPlayer nowhere("quellmark_no_such_device");
    // This play names a device that does not exist, so it must fail.
    EXPECT_FALSE(nowhere.Play(Write("tone.wav", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", Samples(2000))}))));
}

TEST_F(Sound, MissingCueWithTheRealPlayerReturns)
{
    // The test folder has no sounds subfolder, so the cue is missing. PlaySoundCue must still
    // return, and PlaySoundW reports false.
    platform::SetProgramFolderForTesting(dir_.string());
    PlaySoundCue("sounds\\start.WAV");
    EXPECT_FALSE(PlaySoundW(platform::Widen((dir_ / "sounds" / "stop.wav").string()), 0, 0));
}

TEST_F(Sound, AlsaPlayerPlaysACueToTheEnd)
{
    // ALSA's "null" device takes samples like a sound card and discards them.
    platform::AlsaSoundPlayer null("null");
    // A shipped cue and an 8-bit stereo file both play to the end on the null device.
    EXPECT_TRUE(null.Play(QM_PROGRAM_DIR "/sounds/startavvio.WAV"));
    EXPECT_TRUE(null.Play(Write("stereo8.wav", Riff({Chunk("fmt ", Fmt(1, 2, 11025, 8)), Chunk("data", Samples(4000))}))));
}
