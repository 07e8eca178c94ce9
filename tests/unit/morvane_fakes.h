// Moments for morvane's unit tests; the console and clock stand-ins are those of console_fakes.h.
#pragma once

#include "common/clock.h"
#include "tests/unit/console_fakes.h"

namespace morvane_test {

inline board::LocalTime at(int year, int month, int day, int weekday = 0, int hour = 0,
                           int minute = 0, int second = 0) {
    board::LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.weekday = weekday;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

}  // namespace morvane_test
