// The period a view asks about, from the options every view shares; parsed in one place so
// every view (and every later output) reads them alike.
//
//   --days N          the last N days, today included
//   --since DATE      from DATE on (ISO, YYYY-MM-DD); with --until DATE up to that day
//   --until DATE      up to DATE
//   --month YYYY-MM   one calendar month
//   --year YYYY       one calendar year
//   (none)            all of the history
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "stats/usage.h"

namespace stats {

// Days `from` to `to`, both included, as day numbers; an open end is nothing.
struct Period {
    std::optional<long> from;
    std::optional<long> to;
    std::string label;  // "all of the history", "2026-12", "2026-11-21 to 2026-12-20", ...

    bool contains(long day) const { return (!from || day >= *from) && (!to || day <= *to); }
    // The bounds for a query: the open ends widened past every day number.
    long low() const { return from.value_or(-1000000); }
    long high() const { return to.value_or(1000000); }
};

// The period options as given on the command line; empty when not given.
struct PeriodOptions {
    std::string days, since, until, month, year;
    // Takes the option `name` ("days", "since", ...) with its value; false when it is none of them.
    bool take(std::string_view name, std::string_view value);
};

// The period the options name, `today` being a day number. Two kinds of period at once, or a
// value that is not one, raises UsageError.
Period period_of(const PeriodOptions& options, long today);

}  // namespace stats
