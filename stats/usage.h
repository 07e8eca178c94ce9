// Usage errors of talwick-stats' command line, and the one reader of the numbers and dates its
// options take: a value that is not one raises UsageError naming the option.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace stats {

// A usage error: the message names the option and what is wrong with its value.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole decimal number `value` of `option` ("limit", without the dashes) from `min` to
// `max`.
long whole_number(std::string_view option, std::string_view value, long min, long max);

// The day number of the ISO date `value` ("YYYY-MM-DD") of `option`.
long iso_day(std::string_view option, std::string_view value);

}  // namespace stats
