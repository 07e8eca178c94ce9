// Dates, shares and bar lengths for the bulletin and the web page.
#include "stats/publish.h"

#include <cmath>
#include <optional>

#include "common/calendar.h"

namespace stats {
namespace {

std::optional<board::CivilDate> parse_iso(std::string_view iso) {
    const std::optional<long> day = board::parse_iso_date(iso);
    if (!day) return std::nullopt;
    return board::civil_of(*day);
}

std::string two_digits(int value) {
    // Holds for 0 to 99 only: 7 gives "07", while 100 would put ':' in the tens place.
    return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

TrendUnit trend_unit_for(std::string_view first, std::string_view last) {
    const std::optional<long> from = board::parse_iso_date(first);
    const std::optional<long> to = board::parse_iso_date(last);
    if (!from || !to) return TrendUnit::kMonth;
    // Both ends count: 2026-01-01 to 2026-04-01 is 90 + 1 = 91 days and goes by weeks, one day
    // more by months.
    return *to - *from + 1 < 92 ? TrendUnit::kWeek : TrendUnit::kMonth;
}

std::string day_text(std::string_view iso) {
    const auto date = parse_iso(iso);
    if (!date) return std::string(iso);
    return two_digits(date->day) + " " + std::string(board::month_abbreviation(date->month)) + " " +
           std::string(iso.substr(0, 4));
}

std::string month_text(std::string_view iso) {
    const auto date = parse_iso(iso);
    if (!date) return std::string(iso);
    return std::string(board::month_abbreviation(date->month)) + " " +
           std::string(iso.substr(0, 4));
}

std::string moment_text(std::string_view iso_moment) {
    // A shorter text has no room for a date, and substr(10) would throw on it. What follows the
    // date is kept as it stands, its leading blank included.
    if (iso_moment.size() < 10) return std::string(iso_moment);
    return day_text(iso_moment.substr(0, 10)) + std::string(iso_moment.substr(10));
}

std::string period_text(const Publication& publication) {
    if (publication.first.empty() && publication.last.empty()) return "";
    if (publication.first == publication.last) return "on " + day_text(publication.last);
    return "from " + day_text(publication.first) + " to " + day_text(publication.last);
}

std::string share_text(std::int64_t part, std::int64_t whole) {
    std::int64_t tenths = 0;
    if (whole > 0 && part > 0) {
        // Worked in tenths of a percent: 2 of 3 is 666.67, plus a half and floored 667, so
        // "66.7%". Converting before multiplying keeps part * 1000 from overflowing 64 bits.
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
    // A value of 1 against 1000 in 30 columns is 0.06 halves and rounds to 0, so it is raised to
    // 1.
    if (halves < 1) halves = 1;
    // A value above max stops at the full width.
    if (halves > 2LL * width) halves = 2LL * width;
    return static_cast<int>(halves);
}

}  // namespace stats
