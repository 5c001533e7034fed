// Cuts gpsd's stream into its report lines, whatever pieces the stream comes
// in. A line too long to be one of gpsd's reports is bad input: it is dropped
// up to its end, and the lines after it count again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gpsapi {

class ReportLines {
public:
    // The longest line kept, line end included: as much as libgps itself
    // holds (twice the 4096 bytes of gpsd's longest report).
    static constexpr std::size_t MaxLength = 8192;

    ReportLines() = default;
    // Another longest line (at least 1), so that a fuzz run reaches the
    // limit with short input.
    explicit ReportLines(std::size_t maxLength) : maxLength_(maxLength < 1 ? 1 : maxLength) {}

    // Takes in bytes up to and including the first line end among them, and
    // returns how many it took (all of them when no line ends there). When
    // that ended a line that is kept, HasLine() is true and Line() holds it
    // until the next call, without its LF and the one CR before that.
    std::size_t Take(const char* bytes, std::size_t count);

    bool HasLine() const { return hasLine_; }
    // Mutable because libgps decodes from a writable buffer.
    std::string& Line() { return line_; }
    const std::string& Line() const { return line_; }

    // Lines dropped for their length, counted as soon as they are too long.
    std::uint64_t SkippedLines() const { return skippedLines_; }
    // Every byte of those lines taken in so far, their line ends included.
    std::uint64_t SkippedBytes() const { return skippedBytes_; }
    // Bytes of a line whose end has not come yet, held for it (none while
    // the line is being dropped).
    std::size_t Held() const { return hasLine_ ? 0 : line_.size(); }

    // Back to the start of a stream: nothing held, nothing counted.
    void Reset();

private:
    std::size_t maxLength_ = MaxLength;
    std::string line_;        // the line so far, or the whole line when hasLine_
    bool hasLine_ = false;
    bool skipping_ = false;   // inside a line too long to hold, up to its end
    std::uint64_t skippedLines_ = 0;
    std::uint64_t skippedBytes_ = 0;
};

// The reports this module takes from gpsd, by the class that opens them, and
// the receiver's own sentences, which gpsd passes on beside its reports.
enum class ReportKind { Position, Satellites, Sentence, Other };

// A position report ({"class":"TPV") or a satellite report ({"class":"SKY")
// that names no other class anywhere; Other for everything else. Only these
// two go to libgps: given some faulty lines that name a class more than once
// (a second object after the first, an object nested in a list, a list left
// open), libgps goes back over the same text for ever, and the reader would
// hang on one line from the network.
// A line that starts with '$' is a sentence (never handed to libgps).
ReportKind KindOf(std::string_view line);

// The HDOP of a GSA sentence from any talker ("$GPGSA", "$GNGSA", ...) whose
// checksum holds: its value, or NaN when the sentence leaves the field empty
// or it is not a number. Nothing for any other line, a sentence that fails
// its checksum included.
std::optional<double> GsaHdop(std::string_view line);

}  // namespace gpsapi
