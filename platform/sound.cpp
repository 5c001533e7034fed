/*
 * Plays a wave file through ALSA. PlaySoundW converts the path and passes it to the current
 * player. AlsaSoundPlayer reads the whole file, ParseWave walks its RIFF chunks and ReadFormat
 * checks the format chunk, and then the frames are written to a non-blocking PCM handle. PlayOut
 * then waits, within a bound, for the device to finish. The one shared state is currentPlayer;
 * while it is null, a static player on "default" is used.
 */
#include "platform/sound.h"

#include "platform/program_folder.h"
#include "platform/utf16.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace platform {

namespace {

constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// The tail shared by every WAVE_FORMAT_EXTENSIBLE sub-format GUID; PCM starts with 01 00.
constexpr std::uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::uint16_t kMaxChannels = 8;
constexpr std::uint32_t kMinRate = 1000;
constexpr std::uint32_t kMaxRate = 384000;
// The program's cues are a few kilobytes; anything this large is not one of them.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;
// How long a sound device may stay silent before we give up on it.
constexpr int kStallMs = 2000;
// Latency in microseconds passed to snd_pcm_set_params: 0.2 s of buffering.
constexpr unsigned kLatencyUs = 200000;
// Counted over a whole Play call and never reset, so a device that keeps failing ends the play
// after 16 recoveries.
constexpr int kMaxRecoveries = 16;

// Little-endian reads; callers make sure the bytes are present.
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) { return Le16(p) | static_cast<std::uint32_t>(Le16(p + 2)) << 16; }

bool Is(const std::uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }

// Reads the format chunk; false when it is not PCM in a form we play.
bool ReadFormat(const std::uint8_t* body, std::size_t size, WaveInfo& info)
{
    // The fixed part: tag at 0, channels at 2, rate at 4, block align at 12 and bits at 14.
    if (size < 16)
        return false;
    const std::uint16_t tag = Le16(body);
    info.channels = Le16(body + 2);
    info.sampleRate = Le32(body + 4);
    info.blockAlign = Le16(body + 12);
    info.bitsPerSample = Le16(body + 14);
    if (tag == kFormatExtensible) {
        // In the extensible form the extension size at 16 must cover the sub-format, and the valid
        // bits at 18 may not exceed the container's bits.
        if (size < 40 || Le16(body + 16) < 22 || Le16(body + 18) > info.bitsPerSample)
            return false;
        if (std::memcmp(body + 24, kPcmSubFormat, sizeof kPcmSubFormat) != 0)
            return false;
    } else if (tag != kFormatPcm) {
        return false;
    }
    const auto bits = info.bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    if (info.channels < 1 || info.channels > kMaxChannels)
        return false;
    if (info.sampleRate < kMinRate || info.sampleRate > kMaxRate)
        return false;
    // Only packed frames are accepted. For example, stereo 16-bit needs 2 * 2 = 4 bytes per frame.
    return info.blockAlign == info.channels * (bits / 8);
}

// If the file shrinks between the size check and the read, only the bytes actually read are kept.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxFileBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

// ALSA reports its own troubles on stderr; a missing sound device is a normal
// case here and must stay quiet.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Only these four sizes get past ReadFormat, so the default case is 32 bits. 24-bit samples are
// packed in 3 bytes.
snd_pcm_format_t AlsaFormat(std::uint16_t bits)
{
    switch (bits) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    default: return SND_PCM_FORMAT_S32_LE;
    }
}

// Closes the handle on every return path out of Play.
class Pcm {
public:
    ~Pcm()
    {
        if (handle)
            snd_pcm_close(handle);
    }
    snd_pcm_t* handle = nullptr;
};

// Waits, within a bound, for the device to play out what it holds.
bool PlayOut(snd_pcm_t* pcm, std::uint32_t rate)
{
    // On a non-blocking handle, drain can return -EAGAIN instead of waiting; that case polls
    // below.
    int r = snd_pcm_drain(pcm);
    if (r == 0)
        return true;
    if (r != -EAGAIN)
        return false;
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm, &delay) < 0 || delay < 0)
        delay = 0;
    // The bound is the frames still queued plus kStallMs. For example, 4410 frames at 44100 Hz
    // give 100 + 2000 = 2100 ms. ReadFormat keeps rate at least kMinRate, so the division is safe.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(delay) * 1000 / rate + kStallMs);
    for (;;) {
        const snd_pcm_state_t state = snd_pcm_state(pcm);
        if (state != SND_PCM_STATE_DRAINING && state != SND_PCM_STATE_RUNNING)
            return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            // Discards whatever has not been played, so the device is not left sounding.
            snd_pcm_drop(pcm);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

AlsaSoundPlayer& DefaultPlayer()
{
    static AlsaSoundPlayer player;
    return player;
}

// Null means the default ALSA player.
std::atomic<SoundPlayer*> currentPlayer{nullptr};

}  // namespace

std::optional<WaveInfo> ParseWave(std::span<const std::uint8_t> file)
{
    if (file.size() < 12 || !Is(file.data(), "RIFF") || !Is(file.data() + 8, "WAVE"))
        return std::nullopt;
    // The RIFF size bounds the chunks; bytes after it are not part of the file.
    const std::uint64_t end = std::min<std::uint64_t>(file.size(), std::uint64_t{Le32(file.data() + 4)} + 8);
    if (end < 12)
        return std::nullopt;
    WaveInfo info;
    bool haveFormat = false, haveData = false;
    std::uint64_t pos = 12;
    // Each round needs 8 bytes for a chunk header. The loop stops once both chunks are found; any
    // later fmt or data chunk is skipped.
    while (end - pos >= 8 && !(haveFormat && haveData)) {
        const std::uint8_t* header = file.data() + pos;
        const std::uint64_t size = Le32(header + 4);
        const std::uint64_t body = pos + 8;
        const std::uint64_t present = end - body;
        if (Is(header, "fmt ") && !haveFormat) {
            if (size > present || !ReadFormat(file.data() + body, static_cast<std::size_t>(size), info))
                return std::nullopt;
            haveFormat = true;
        } else if (Is(header, "data") && !haveData) {
            info.dataOffset = static_cast<std::size_t>(body);
            info.dataBytes = static_cast<std::size_t>(std::min(size, present));
            haveData = true;
        }
        if (size > present)
            break;  // the last chunk is cut short; nothing follows it
        // For example, a 3-byte chunk advances pos by 8 + 3 + 1 = 12.
        pos = body + size + (size & 1);  // chunks are word aligned
        if (pos > end)
            break;
    }
    if (!haveFormat || !haveData)
        return std::nullopt;
    // blockAlign is at least 1 here, since ReadFormat checked it against channels and bits. For
    // example, 1003 bytes with blockAlign 4 keep 1000.
    info.dataBytes -= info.dataBytes % info.blockAlign;
    return info;
}

AlsaSoundPlayer::AlsaSoundPlayer(std::string device) : device_(std::move(device)) {}

bool AlsaSoundPlayer::Play(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes))
        return false;
    const std::optional<WaveInfo> wave = ParseWave(bytes);
    if (!wave)
        return false;
    if (wave->dataBytes == 0)
        return true;  // a well-formed wave without samples: played, silently

    static std::once_flag quiet;
    // The handler is installed once for the process, before the first open.
    std::call_once(quiet, [] { snd_lib_error_set_handler(&QuietAlsa); });

    // Opened without blocking so that a busy or absent device cannot hold us up.
    Pcm pcm;
    if (snd_pcm_open(&pcm.handle, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    if (snd_pcm_set_params(pcm.handle, AlsaFormat(wave->bitsPerSample), SND_PCM_ACCESS_RW_INTERLEAVED,
                           wave->channels, wave->sampleRate, 1, kLatencyUs) < 0)
        return false;

    const std::uint8_t* samples = bytes.data() + wave->dataOffset;
    // left counts frames, not bytes, as snd_pcm_writei expects.
    snd_pcm_uframes_t left = wave->dataBytes / wave->blockAlign;
    int recoveries = 0;
    while (left > 0) {
        const snd_pcm_sframes_t written = snd_pcm_writei(pcm.handle, samples, left);
        if (written == -EAGAIN) {
            // A result of 0 means the wait timed out, and a negative result is an error passed to
            // snd_pcm_recover.
            const int ready = snd_pcm_wait(pcm.handle, kStallMs);
            if (ready == 0) {
                snd_pcm_drop(pcm.handle);
                return false;  // the device stopped taking samples
            }
            // A wait error is only a recovery attempt. Any other positive result falls through to
            // retry the write.
            if (ready < 0 && (++recoveries > kMaxRecoveries || snd_pcm_recover(pcm.handle, ready, 1) < 0))
                return false;
            continue;
        }
        if (written < 0) {
            if (++recoveries > kMaxRecoveries || snd_pcm_recover(pcm.handle, static_cast<int>(written), 1) < 0)
                return false;
            continue;
        }
        // A short write advances by the frames taken, and the rest is written on the next round.
        samples += static_cast<std::size_t>(written) * wave->blockAlign;
        left -= static_cast<snd_pcm_uframes_t>(written);
    }
    return PlayOut(pcm.handle, wave->sampleRate);
}

SoundPlayer& CurrentSoundPlayer()
{
    SoundPlayer* player = currentPlayer.load();
    // A null player falls back to the default one, so there is always a player.
    return player ? *player : DefaultPlayer();
}

void SetSoundPlayer(SoundPlayer* player)
{
    currentPlayer.store(player);
}

}  // namespace platform

bool PlaySoundW(const std::u16string& path, HMODULE /*module*/, std::uint32_t /*flags*/)
{
    // module and flags are ignored. The UTF-16 path is narrowed and then turned into a Linux path
    // before it reaches the player.
    return platform::CurrentSoundPlayer().Play(platform::ToLinuxPath(platform::Narrow(path)));
}
