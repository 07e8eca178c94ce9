// A console that records what it is given and a clock fixed at one moment, for morvane's
// unit tests.
#pragma once

#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/console.h"

namespace morvane_test {

class StringSink final : public board::ConsoleSink {
  public:
    void put(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

class FixedClock final : public board::Clock {
  public:
    explicit FixedClock(board::LocalTime when) : when_(when) {}
    board::LocalTime now() const override { return when_; }
    std::int64_t monotonic_ms() const override { return 0; }

  private:
    board::LocalTime when_;
};

// A plain transcript console over a string.
struct Screen {
    Screen() : clock(board::LocalTime{}), console(sink, false, clock) {}
    std::string text() {
        console.flush();
        return sink.text;
    }
    StringSink sink;
    FixedClock clock;
    board::Console console;
};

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
