// Stand-ins for the host behind the console and clock seams: a sink that collects the bytes in a
// string, and a clock whose date and pace the test sets by hand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/console.h"

namespace fakes {

class StringSink final : public board::ConsoleSink {
  public:
    void put(std::string_view bytes) override { bytes_.append(bytes); }
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

class FakeClock final : public board::Clock {
  public:
    board::LocalTime now() const override { return when; }
    std::int64_t monotonic_ms() const override { return ms; }

    board::LocalTime when{1991, 8, 12, 1, 14, 3, 7};  // Monday August 12, 1991
    std::int64_t ms = 0;
};

// A plain-transcript console writing into a string, with the clock it paces by.
struct Transcript {
    StringSink sink;
    FakeClock clock;
    board::Console console{sink, false, clock};

    // Everything shown so far.
    const std::string& text() {
        console.flush();
        return sink.bytes();
    }
};

}  // namespace fakes
