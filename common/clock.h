// The host clock behind a seam, so tests can fix the date and the pace of time.
#pragma once

#include <cstdint>
#include <string>

#include "common/text.h"

namespace board {

class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time (TZ honoured).
    virtual LocalTime now() const = 0;
    // Milliseconds of a steady clock, for pacing the screen.
    virtual std::int64_t monotonic_ms() const = 0;
};

// The host's clock, read through the C library's ordinary calls.
class HostClock final : public Clock {
public:
    LocalTime now() const override;
    std::int64_t monotonic_ms() const override;
};

// The toolkit's long date text of the current date: "Monday August 12, 1991".
inline std::string DATE(const Clock& clock) { return long_date_text(clock.now()); }

}  // namespace board
