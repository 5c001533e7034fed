#include "modules/gpsapi/gpsd_session.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace gpsapi {

namespace {

// Reports taken in per call at most, so that a flood can never keep a caller.
constexpr int kMaxReportsPerCall = 4096;

// A write to a socket whose other end has gone raises SIGPIPE, which ends the
// process by default. While a command goes to gpsd the signal is held back on
// this thread and, if the write raised it, swallowed; the write then simply
// fails. Nothing changes for the rest of the process.
class HoldBackSigpipe {
public:
    HoldBackSigpipe()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~HoldBackSigpipe()
    {
        if (!wasPending_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec noWait{0, 0};
                sigtimedwait(&pipe_, nullptr, &noWait);
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    HoldBackSigpipe(const HoldBackSigpipe&) = delete;
    HoldBackSigpipe& operator=(const HoldBackSigpipe&) = delete;

private:
    sigset_t pipe_;
    sigset_t previous_;
    bool wasPending_ = false;
};

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

std::uint64_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

GpsdSession::~GpsdSession() { Close(); }

bool GpsdSession::Open(const std::string& host, const std::string& port)
{
    Close();
    fix_.reset();
    hdop_ = std::numeric_limits<double>::quiet_NaN();
    lost_ = false;
    if (gps_open(host.c_str(), port.c_str(), &data_) != 0)
        return false;
    open_ = true;
    int streamResult;
    {
        HoldBackSigpipe hold;
        streamResult = gps_stream(&data_, WATCH_ENABLE | WATCH_JSON, nullptr);
    }
    // Reads must never wait, even for the rest of a report that came in part.
    const int flags = fcntl(data_.gps_fd, F_GETFL);
    if (streamResult != 0 || flags < 0 || fcntl(data_.gps_fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        Close();
        return false;
    }
    return true;
}

void GpsdSession::Close()
{
    if (!open_)
        return;
    gps_close(&data_);
    open_ = false;
}

bool GpsdSession::TakeIn()
{
    if (!open_ || lost_)
        return false;
    // Only the start of each report is needed here: its class.
    char head[32];
    for (int n = 0; n < kMaxReportsPerCall && gps_waiting(&data_, 0); ++n) {
        head[0] = '\0';
        const int result = gps_read(&data_, head, sizeof head);
        if (result == 0)
            break;  // part of a report so far; the rest comes later
        if (result < 0) {
            if ((data_.set & PACKET_SET) != 0)
                continue;  // a whole report that did not parse: skip it
            lost_ = true;  // gpsd closed the connection, or it failed
            return false;
        }
        Use(head);
    }
    return true;
}

void GpsdSession::Use(const char* report)
{
    if (StartsWith(report, "{\"class\":\"TPV\"")) {
        const gps_fix_t& f = data_.fix;
        if (f.mode >= MODE_2D && std::isfinite(f.latitude) && std::isfinite(f.longitude))
            fix_ = Fix{f.latitude, f.longitude, f.speed, f.track, MonotonicMs()};
    } else if (StartsWith(report, "{\"class\":\"SKY\"")) {
        hdop_ = data_.dop.hdop;
    }
}

}  // namespace gpsapi
