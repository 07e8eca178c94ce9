// Dates, shares and bar lengths for the bulletin and the web page.
#include "stats/publish.h"

#include <cmath>
#include <optional>

namespace stats {
namespace {

// Turns ISO dates and counts into the short texts and bar lengths that the outputs show. The date
// helpers rest on parse_iso, which returns nothing for malformed text, and they fall back instead
// of failing: the text comes back unchanged, or the trend goes by month. Shares and bars are
// worked out in long double, so multiplying a large count cannot overflow an integer.
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Ymd {
    int year;
    int month;
    int day;
};

// Checks the shape and the ranges; the day may be up to 31 whatever the month.
std::optional<Ymd> parse_iso(std::string_view iso) {
    if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-') return std::nullopt;
    auto digits = [&](std::size_t from, std::size_t count) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (iso[i] < '0' || iso[i] > '9') return std::nullopt;
            value = value * 10 + (iso[i] - '0');
        }
        return value;
    };
    const auto year = digits(0, 4);
    const auto month = digits(5, 2);
    const auto day = digits(8, 2);
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
        return std::nullopt;
    }
    return Ymd{*year, *month, *day};
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t day_number(const Ymd& date) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last, where it shifts no other month.
    const int year = date.year - (date.month <= 2 ? 1 : 0);
    const int era = year / 400;
    const int year_of_era = year - era * 400;
    const int month_index = date.month > 2 ? date.month - 3 : date.month + 9;
    // The first term is the number of days before the month, counted from March: 0 for March, 31
    // for April, 61 for May.
    const int day_of_year = (153 * month_index + 2) / 5 + date.day - 1;
    const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 400 Gregorian years have 146097 days; 719468 is the distance from 0000-03-01 to 1970-01-01.
    return static_cast<std::int64_t>(era) * 146097 + day_of_era - 719468;
}

std::string two_digits(int value) {
    return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

TrendUnit trend_unit_for(std::string_view first, std::string_view last) {
    const auto from = parse_iso(first);
    const auto to = parse_iso(last);
    if (!from || !to) return TrendUnit::kMonth;
    // The + 1 counts both end days: 2026-01-01 to 2026-04-01 is 91 days and goes by week, one day
    // more is 92 and goes by month.
    return day_number(*to) - day_number(*from) + 1 < 92 ? TrendUnit::kWeek : TrendUnit::kMonth;
}

std::string day_text(std::string_view iso) {
    const auto date = parse_iso(iso);
    if (!date) return std::string(iso);
    return two_digits(date->day) + " " + kMonths[date->month - 1] + " " +
           std::string(iso.substr(0, 4));
}

std::string month_text(std::string_view iso) {
    const auto date = parse_iso(iso);
    if (!date) return std::string(iso);
    return std::string(kMonths[date->month - 1]) + " " + std::string(iso.substr(0, 4));
}

std::string period_text(const Publication& publication) {
    if (publication.first.empty() && publication.last.empty()) return "";
    if (publication.first == publication.last) return "on " + day_text(publication.last);
    return "from " + day_text(publication.first) + " to " + day_text(publication.last);
}

std::string share_text(std::int64_t part, std::int64_t whole) {
    std::int64_t tenths = 0;
    if (whole > 0 && part > 0) {
        // Counts in tenths of a percent, rounding half up: 2 of 3 is 666.67, becomes 667 and
        // prints as 66.7%.
        tenths = static_cast<std::int64_t>(std::floor(
            static_cast<long double>(part) * 1000.0L / static_cast<long double>(whole) + 0.5L));
    }
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

int bar_halves(std::int64_t value, std::int64_t max, int width) {
    if (value <= 0 || max <= 0 || width <= 0) return 0;
    const long double exact =
        static_cast<long double>(value) * 2.0L * width / static_cast<long double>(max);
    long long halves = std::llround(exact);
    // 1 of 1000 at width 40 is 0.08 half columns, which rounds to 0 and is raised to 1 so that the
    // bar still shows. A value above `max` stops at the full width.
    if (halves < 1) halves = 1;
    if (halves > 2LL * width) halves = 2LL * width;
    return static_cast<int>(halves);
}

}  // namespace stats
