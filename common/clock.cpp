// The host clock.
#include "common/clock.h"

#include <ctime>

namespace board {

LocalTime HostClock::now() const {
    std::time_t t = std::time(nullptr);
    std::tm tm {};
    ::localtime_r(&t, &tm);
    LocalTime out;
    // tm_year counts from 1900 and tm_mon from 0, so 91 and 7 become 1991 and 8; the weekday stays
    // 0 for Sunday.
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.weekday = tm.tm_wday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    return out;
}

std::int64_t HostClock::monotonic_ms() const {
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened before multiplying, so a 32-bit time_t cannot overflow; part milliseconds are
    // dropped: 2 s and 1999999 ns give 2001.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace board
