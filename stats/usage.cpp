// Numbers and dates of the options.
#include "stats/usage.h"

#include <charconv>
#include <optional>

#include "common/calendar.h"

namespace stats {

// Turns the text of an option into a checked number: a function either returns a value converted
// from the whole text or throws UsageError quoting that text, so callers have no error code to
// test.
long whole_number(std::string_view option, std::string_view value, long min, long max) {
    long number = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, number);
    // from_chars stops at the first character it cannot use, so "12x" leaves `stop` short of
    // `end`.
    if (value.empty() || error != std::errc() || stop != end || number < min || number > max) {
        throw UsageError("--" + std::string(option) + ": '" + std::string(value) +
                         "' is not a number from " + std::to_string(min) + " to " +
                         std::to_string(max));
    }
    return number;
}

long iso_day(std::string_view option, std::string_view value) {
    const std::optional<long> day = board::parse_iso_date(value);
    if (!day) {
        throw UsageError("--" + std::string(option) + ": '" + std::string(value) +
                         "' is not a date (YYYY-MM-DD)");
    }
    return *day;
}

}  // namespace stats
