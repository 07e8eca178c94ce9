// The options every view shares: the period asked about and the board's area list. Parsed in
// one place so every view (and every later output) reads them alike.
//
//   --days N          the last N days, today included
//   --since DATE      from DATE on (ISO, YYYY-MM-DD); with --until DATE up to that day
//   --until DATE      up to DATE
//   --month YYYY-MM   one calendar month
//   --year YYYY       one calendar year
//   (none)            all of the history
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace stats {

// A usage error: the message names the option and what is wrong with its value.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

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

// One area of the board's area list.
struct ListedArea {
    std::string name;         // as the history keeps it: as talwick stores it, no trailing blanks
    std::string description;  // the rest of the line, blanks at both ends removed
};

struct AreaList {
    std::vector<ListedArea> areas;  // in the file's order, each name once
    std::unordered_map<std::string, std::size_t> index;
    const ListedArea* find(const std::string& name) const {
        const auto found = index.find(name);
        return found == index.end() ? nullptr : &areas[found->second];
    }
};

// The name the history keeps for an area name as a log writes it ("fidonews" -> "FIDONEWS").
std::string history_area_name(std::string_view written);

// Parses an area list: one area a line, its name as the log writes it, optionally followed by
// a description; ";" or "#" starts a comment; blank lines are passed over.
AreaList parse_area_list(std::string_view text);

}  // namespace stats
