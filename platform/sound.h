// Sound: PlaySoundW plays a RIFF/WAVE PCM file through ALSA, synchronously,
// to its end. A missing file, a file that is not a playable PCM wave or a
// missing sound device simply plays nothing: no message, result false.
#pragma once

#include "platform/dynlib.h"  // HMODULE

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// What the player needs of a wave file: the PCM format and where the samples are.
struct WaveInfo {
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;     // frames per second
    std::uint16_t bitsPerSample = 0;  // 8 (unsigned), 16, 24 or 32 (signed, little-endian)
    std::uint16_t blockAlign = 0;     // bytes per frame
    std::size_t dataOffset = 0;       // first sample byte in the file
    std::size_t dataBytes = 0;        // whole frames only
};

// Reads the RIFF structure of a wave file. Every chunk is checked against the
// bytes present; anything that is not uncompressed PCM in a form a sound card
// takes gives nothing. A data chunk that claims more than the file holds
// (a recording cut short) keeps the whole frames that are there.
std::optional<WaveInfo> ParseWave(std::span<const std::uint8_t> file);

// Plays one wave file, given as a Linux path, to its end; false when nothing was played.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual bool Play(const std::string& path) = 0;
};

// The real player: ALSA on the named device ("default" unless told otherwise).
// It never waits long for a device that does not answer.
class AlsaSoundPlayer final : public SoundPlayer {
public:
    explicit AlsaSoundPlayer(std::string device = "default");
    bool Play(const std::string& path) override;

private:
    std::string device_;
};

SoundPlayer& CurrentSoundPlayer();
void SetSoundPlayer(SoundPlayer* player);  // nullptr goes back to ALSA on "default"

}  // namespace platform

// Plays the wave file at `path` (the program's "\" separators allowed) and
// returns when it has ended. `module` and `flags` are taken for the caller's
// sake; the program passes 0 for both, which means a file and synchronous play.
bool PlaySoundW(const std::u16string& path, HMODULE module, std::uint32_t flags);
