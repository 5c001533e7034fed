/*
 * Builds NMEA 0183 sentences for a fix and plays them on a pseudo-terminal. Burst turns a Fix into
 * its fixed sequence of sentences, each one closed by Sentence with its checksum. Advance moves a
 * Fix on by flat-earth dead reckoning. Pty opens the master side of a pseudo-terminal and sets the
 * line raw and non-blocking. Send writes a burst either all at once or one byte per absolute
 * deadline. A caller creates the Pty, publishes SlavePath, then alternates Burst and Send, with
 * Advance in between.
 */
#include "tools/nmea-sim/nmea_sim.h"

#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace nmeasim {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double MetresPerDegreeLat = 111320.0;
// A knot is 1852 metres per hour.
constexpr double MetresPerKnotSecond = 1852.0 / 3600.0;

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...)
{
    char buf[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

// ddmm.mmmm,N or dddmm.mmmm,E
std::string Coordinate(double deg, int degreeDigits, char pos, char neg)
{
    const char hemi = deg < 0 ? neg : pos;
    deg = std::fabs(deg);
    int whole = static_cast<int>(deg);
    double minutes = (deg - whole) * 60.0;
    // For example, 45.999999999 degrees gives minutes that %07.4f would print as 60.0000, so the
    // value carries to 46 degrees and 00.0000 minutes.
    if (minutes >= 59.99995) {  // would print as 60.0000
        ++whole;
        minutes = 0;
    }
    // %0*d pads the degrees to 2 or 3 digits, and %07.4f gives mm.mmmm. For example, longitude
    // 9.19 becomes "00911.4000,E".
    return Format("%0*d%07.4f,%c", degreeDigits, whole, minutes, hemi);
}

std::string Time(std::uint32_t s)
{
    // Wraps at midnight, so a long run continues from 000000.00.
    s %= 86400;
    return Format("%02u%02u%02u.00", s / 3600, s / 60 % 60, s % 60);
}

std::int64_t Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Nanoseconds on the monotonic clock, which changes to the wall clock do not move.
    return std::int64_t(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

void SleepUntil(std::int64_t ns)
{
    timespec ts{static_cast<time_t>(ns / 1'000'000'000LL), static_cast<long>(ns % 1'000'000'000LL)};
    // Retried after a signal interrupts it. The deadline is absolute, so retries add no drift.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

}  // namespace

std::string Sentence(const std::string& body)
{
    unsigned sum = 0;
    // XOR of every body byte. The '$' and '*' around the body are left out of the sum.
    for (unsigned char c : body)
        sum ^= c;
    return "$" + body + Format("*%02X\r\n", sum);
}

std::string Burst(const Fix& fix)
{
    const std::string time = Time(fix.secondOfDay);
    const std::string lat = Coordinate(fix.lat, 2, 'N', 'S');
    const std::string lon = Coordinate(fix.lon, 3, 'E', 'W');
    std::string out;
    out += Sentence("GPRMC," + time + ",A," + lat + "," + lon + Format(",%.1f,%.1f,%06u,,,A", fix.speedKnots,
                                                                       fix.courseDeg, fix.date));
    out += Sentence(Format("GPVTG,%.1f,T,,M,%.1f,N,%.1f,K,A", fix.courseDeg, fix.speedKnots, fix.speedKnots * 1.852));
    // The last speed field is the knots converted to km/h (1.852 km per nautical mile).
    out += Sentence("GPGGA," + time + "," + lat + "," + lon + Format(",1,08,%.1f,120.0,M,47.0,M,,", fix.hdop));
    out += Sentence(Format("GPGSA,A,3,02,05,09,12,15,18,21,25,,,,,%.1f,%.1f,%.1f", fix.hdop * 1.6, fix.hdop,
                           fix.hdop * 1.3));
    static const int sky[12][4] = {{2, 45, 120, 42}, {5, 67, 210, 45}, {9, 22, 300, 38}, {12, 80, 30, 47},
                                   {15, 35, 90, 40}, {18, 12, 250, 33}, {21, 55, 160, 44}, {25, 28, 330, 39},
                                   {26, 8, 20, 0},   {29, 5, 190, 0},   {31, 15, 270, 21}, {32, 3, 60, 0}};
    // Twelve table rows, four per sentence, sent as sentences 1, 2 and 3 of 3.
    for (int n = 0; n < 3; ++n) {
        std::string body = Format("GPGSV,3,%d,12", n + 1);
        for (int i = 4 * n; i < 4 * n + 4; ++i) {
            body += Format(",%02d,%02d,%03d,", sky[i][0], sky[i][1], sky[i][2]);
            // A zero in the last column leaves that field empty.
            if (sky[i][3] > 0)
                body += Format("%02d", sky[i][3]);
        }
        out += Sentence(body);
    }
    out += Sentence("GPGLL," + lat + "," + lon + "," + time + ",A,A");
    return out;
}

void Advance(Fix& fix, double seconds)
{
    const double metres = fix.speedKnots * MetresPerKnotSecond * seconds;
    const double course = fix.courseDeg * Pi / 180.0;
    fix.lat += metres * std::cos(course) / MetresPerDegreeLat;
    // A degree of longitude shrinks with cos(latitude), and this uses the latitude already moved.
    // For example, 2.7 kn east at 45.46 degrees for 1 s is 1.389 m, adding about 1.78e-5 degrees.
    fix.lon += metres * std::sin(course) / (MetresPerDegreeLat * std::cos(fix.lat * Pi / 180.0));
    // The clock advances by the seconds rounded to a whole number.
    fix.secondOfDay += static_cast<std::uint32_t>(std::lround(seconds));
}

Pty::Pty()
{
    // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        throw std::runtime_error("no pseudo-terminal available");
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here.
        close(master_);
        throw std::runtime_error("cannot prepare the pseudo-terminal");
    }
    slave_ = name;
    // Settings made through the master apply to the line: raw, so nothing is
    // echoed or cooked before the listener sets its own.
    termios tio{};
    if (tcgetattr(master_, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(master_, TCSANOW, &tio);
    }
    // Non-blocking, so when nobody reads and the buffer is full, write returns EAGAIN instead of
    // stalling the sender.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty() { CloseMaster(); }

void Pty::CloseMaster()
{
    if (master_ >= 0)
        close(master_);
    master_ = -1;
}

bool Pty::Send(const std::string& bytes, std::int64_t byteNs, const std::atomic<bool>* stop)
{
    if (master_ < 0)
        return false;
    if (byteNs <= 0) {
        const ssize_t n = write(master_, bytes.data(), bytes.size());
        // All-at-once mode makes a single write. EAGAIN or a short write still counts as success,
        // and the unwritten bytes are dropped.
        return n >= 0 || errno == EAGAIN;
    }
    const std::int64_t start = Now();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (stop && *stop)
            return true;
        // Byte i goes out at start + (i + 1) * byteNs. Every deadline is measured from the same
        // start, so lateness in one sleep does not accumulate.
        SleepUntil(start + std::int64_t(i + 1) * byteNs);
        if (write(master_, &bytes[i], 1) < 0 && errno != EAGAIN)
            return false;
    }
    return true;
}

}  // namespace nmeasim
