// A GPS receiver on a pseudo-terminal: once a second it sends a burst of NMEA
// sentences (RMC, VTG, GGA, GSA, three GSV and GLL, about 500 bytes) with
// correct checksums, paced as a
// 9600 baud line sends them, while walking along a course. The nmea-sim tool
// runs it for people trying the program; the serial tests and the reader's
// benchmark use it as their receiver.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace nmeasim {

// One byte on a 9600 baud 8N1 line: ten bits.
inline constexpr std::int64_t ByteNsAt9600 = 1'000'000'000LL * 10 / 9600;

struct Fix {
    double lat = 45.4642;      // degrees, north positive
    double lon = 9.1900;       // degrees, east positive
    double speedKnots = 2.7;   // about 5 km/h, a walk
    double courseDeg = 90.0;
    double hdop = 1.0;
    std::uint32_t secondOfDay = 12 * 3600;
    std::uint32_t date = 170526;  // ddmmyy
};

// "$" + body + "*" + two hex digits of the XOR of the body + CR LF.
std::string Sentence(const std::string& body);

// The burst a receiver sends for this fix: RMC, VTG, GGA, GSA, GSV x3, GLL.
std::string Burst(const Fix& fix);

// Moves the fix on by `seconds` along its course at its speed, and its clock.
void Advance(Fix& fix, double seconds);

// A pseudo-terminal pair; the slave side is the receiver's serial device.
class Pty {
public:
    Pty();  // raises std::runtime_error when no pseudo-terminal can be had
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& SlavePath() const { return slave_; }

    // Sends `bytes`, one every `byteNs` nanoseconds (0: all at once). Bytes the
    // line cannot take (nobody reads and its buffer is full) are dropped, as a
    // receiver does not wait for its listener. Returns early once *stop is set.
    // False once the master is closed.
    bool Send(const std::string& bytes, std::int64_t byteNs, const std::atomic<bool>* stop = nullptr);

    // Hangs up the line: whoever holds the slave sees the device go away.
    void CloseMaster();

private:
    int master_ = -1;
    std::string slave_;
};

}  // namespace nmeasim
