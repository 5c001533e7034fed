// One connection to gpsd: the stream of JSON reports and the receiver's own
// sentences, read without waiting, and the latest fix and HDOP taken from it.
// Nothing here waits without a bound: the open gives up after OpenLimitMs.
#pragma once

#include "modules/gpsapi/report_lines.h"

#include <gps.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <time.h>

namespace gpsapi {

class GpsdSession {
public:
    struct Fix {
        double latitude;   // degrees
        double longitude;  // degrees
        double speed;      // m/s; NaN when gpsd did not say
        double track;      // degrees; NaN when gpsd did not say
        timespec time;     // the fix time (UTC); zero when gpsd did not say
        std::uint64_t receivedMs;  // monotonic clock, when this module read it
    };

    // The longest an open may take, name lookup and connect together.
    static constexpr int OpenLimitMs = 3000;

    GpsdSession() = default;
    ~GpsdSession();
    GpsdSession(const GpsdSession&) = delete;
    GpsdSession& operator=(const GpsdSession&) = delete;

    // Connects and asks for the JSON stream and the receiver's sentences;
    // false when gpsd is not there or has not taken the connection within
    // limitMs.
    bool Open(const std::string& host, const std::string& port, int limitMs = OpenLimitMs);
    // Reads every complete report that has arrived, never waiting for more.
    // False once gpsd has closed the connection or it failed. A report longer
    // than MaxReportLength is bad input: it is skipped up to its end.
    bool TakeIn();
    void Close();

    const std::optional<Fix>& LatestFix() const { return fix_; }
    // From gpsd's latest satellite report or the receiver's latest GSA
    // sentence, whichever came last; NaN when neither gave one.
    double Hdop() const { return hdop_; }

    // The longest report taken in, line end included.
    static constexpr std::size_t MaxReportLength = ReportLines::MaxLength;

private:
    void TakeLines(const char* bytes, std::size_t count, int& reports);
    void Use(std::string& report);

    gps_data_t data_{};
    int fd_ = -1;
    bool open_ = false;
    bool lost_ = false;
    ReportLines lines_;
    std::optional<Fix> fix_;
    double hdop_ = std::numeric_limits<double>::quiet_NaN();
};

// Milliseconds on the monotonic clock.
std::uint64_t MonotonicMs();

}  // namespace gpsapi
