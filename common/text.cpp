// Text, number and day-number operations shared by both programs.
#include "common/text.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/calendar.h"

namespace board {

// Cuts, pads, searches and converts text with columns counted from 1, and turns dates into 16-bit
// day numbers and back. A date text goes through picked_number, which gathers digits by their
// order and has STR_TO_INT read them; widen_year then settles the century and day_number counts
// the days from 1 January 1900, which is day 0. JULIAN_TO_DATE reverses that count. Bad input
// gives 0, an empty text or a substitute character rather than an error, and nothing is kept
// between calls.
std::string fit(std::string_view text, std::size_t max) {
    return std::string(text.substr(0, std::min(text.size(), max)));
}

// The text stays at the left and the fill follows it: "AB" to width 4 with '.' gives "AB..".
// Cutting first keeps the subtraction below from wrapping.
std::string PADLEFT(std::string_view text, std::size_t width, char fill) {
    std::string out(text.substr(0, std::min(text.size(), width)));
    out.append(width - out.size(), fill);
    return out;
}

// The fill goes before the text, yet a text that is too long still keeps its first `width`
// characters, not its last.
std::string PADRIGHT(std::string_view text, std::size_t width, char fill) {
    if (text.size() > width) return std::string(text.substr(0, width));
    std::string out(width - text.size(), fill);
    out.append(text);
    return out;
}

// The result is a view into the caller's text and lives no longer than that text does.
std::string_view LAST(std::size_t count, std::string_view text) {
    return text.size() <= count ? text : text.substr(text.size() - count);
}

void upper_in_place(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

std::string UPPER(std::string_view text) {
    std::string out(text);
    upper_in_place(out);
    return out;
}

// 'L' drops only the leading run of `ch`, 'A' drops it everywhere, and another mode returns the
// text unchanged.
std::string STRIP(char mode, char ch, std::string_view text) {
    if (mode == 'L' || mode == 'l') {
        std::size_t first = text.find_first_not_of(ch);
        return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
    }
    if (mode == 'A' || mode == 'a') {
        std::string out;
        out.reserve(text.size());
        for (char c : text) {
            if (c != ch) out.push_back(c);
        }
        return out;
    }
    return std::string(text);
}

std::string INT_TO_STR(std::int64_t value) { return std::to_string(value); }

// Accepts leading blanks, one sign, then decimal digits or '$' and hex digits. The whole text must
// be used up, so a trailing blank also gives 0.
std::int16_t STR_TO_INT(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint64_t magnitude = 0;
    std::size_t digits = 0;
    if (i < text.size() && text[i] == '$') {
        ++i;
        for (; i < text.size(); ++i, ++digits) {
            char c = text[i];
            int v;
            if (c >= '0' && c <= '9') {
                v = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                v = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                v = c - 'A' + 10;
            } else {
                break;
            }
            magnitude = magnitude * 16 + static_cast<std::uint64_t>(v);
            // Checking after every digit keeps the 64-bit magnitude from overflowing, however long
            // the text is.
            if (magnitude > 0xFFFFFFFFull) return 0;
        }
    } else {
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
            if (magnitude > 2147483647ull) return 0;
        }
    }
    if (digits == 0 || i != text.size()) return 0;
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
    // A value beyond 16 bits keeps its low 16 bits instead of failing: "40000" gives -25536 and
    // "$FFFF" gives -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFFu));
}

std::string REPLICATE(std::size_t count, char ch) { return std::string(std::min<std::size_t>(count, 80), ch); }

std::string right_aligned(std::int64_t value, std::size_t width) {
    std::string digits = INT_TO_STR(value);
    if (digits.size() >= width) return digits;
    return std::string(width - digits.size(), ' ') + digits;
}

// Counts from 1, leaving 0 free to mean not found; an empty needle is found at 1.
std::size_t pos(std::string_view needle, std::string_view text) {
    std::size_t at = text.find(needle);
    return at == std::string_view::npos ? 0 : at + 1;
}

std::string_view copy(std::string_view text, std::size_t column, std::size_t count) {
    // Column 0 would wrap in the subtraction, and a column well past the end would make substr
    // throw.
    if (column < 1 || column > text.size()) return {};
    return text.substr(column - 1, count);
}

namespace {

// The picks from `first` (from 1) on, `count` of them, read as a number. The n-th pick is the
// character of the n-th decimal digit of the text; its last character when it holds fewer
// digits; code 0 for an empty text. The text is looked through once.
std::uint16_t picked_number(std::string_view text, int first, int count) {
    // Room for `count` up to 8; the date formats ask for 4 at most.
    char digits[8];
    const int last = first + count - 1;
    int seen = 0;
    for (std::size_t i = 0; i < text.size() && seen < last; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9' && ++seen >= first) digits[seen - first] = c;
    }
    const char beyond = text.empty() ? '\0' : text.back();
    // Picks past the last digit repeat the text's final character: for "0105", picks 5 and 6 are
    // both '5' and give 55, while "12/" gives "//" for picks 3 and 4, which reads as 0.
    for (int n = std::max(seen + 1, first); n <= last; ++n) digits[n - first] = beyond;
    return static_cast<std::uint16_t>(STR_TO_INT(std::string_view(digits, count)));
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // C++ division truncates towards zero, but years before 1900 need rounding down: -1461 / 4
    // must give -366, not -365.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::uint16_t day_number(std::int64_t year, std::int64_t month, std::int64_t day) {
    // The formula below counts every fourth year as a leap year, 1900 too, and would put 1 January
    // 1900 at -1. These two months are therefore counted directly.
    if (year == 1900 && month <= 2) {
        return static_cast<std::uint16_t>(month == 1 ? day - 1 : day + 30);
    }
    std::int64_t m, y;
    // Years run from March so that a leap day falls at the end: 1 January 2000 becomes m = 10, y =
    // 99, and 36159 + 306 + 1 + 58 = 36524.
    if (month > 2) {
        m = month - 3;
        y = year - 1900;
    } else {
        m = month + 9;
        y = year - 1901;
    }
    std::int64_t n = floor_div(1461 * y, 4) + floor_div(153 * m + 2, 5) + day + 58;
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(n) & 0xFFFFu);
}

// 0 to 77 become 2000 to 2077, and 78 to 999 have 1900 added, so 99 is 1999 and 100 is 2000.
// Four-digit formats pass through here as well.
std::int64_t widen_year(std::int64_t year) {
    if (year < 78) return year + 2000;
    if (year <= 999) return year + 1900;
    return year;
}

std::string two_digits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

}  // namespace

// Separators play no part, only the order of digits, so "1/5/99" yields month 15; single-digit
// parts need their leading zero. Formats without a day use the 1st.
std::uint16_t DATE_TO_JULIAN(std::string_view text, DATES format) {
    std::int64_t month = 1, day = 1, year = 0;
    switch (format) {
        case DATES::MMDDYY:
        case DATES::MMDDYYYY:
            month = picked_number(text, 1, 2);
            day = picked_number(text, 3, 2);
            year = picked_number(text, 5, format == DATES::MMDDYY ? 2 : 4);
            break;
        case DATES::DDMMYY:
        case DATES::DDMMYYYY:
            day = picked_number(text, 1, 2);
            month = picked_number(text, 3, 2);
            year = picked_number(text, 5, format == DATES::DDMMYY ? 2 : 4);
            break;
        case DATES::MMYY:
        case DATES::MMYYYY:
            month = picked_number(text, 1, 2);
            year = picked_number(text, 3, format == DATES::MMYY ? 2 : 4);
            break;
    }
    return day_number(widen_year(year), month, day);
}

std::string JULIAN_TO_DATE(std::uint16_t day_number_value, DATES format) {
    int year, month, day;
    const long n = day_number_value;
    // Day 0 stands for no date and prints as blanks in the format's width, so 1 January 1900 is
    // never shown.
    if (n == 0) {
        switch (format) {
            case DATES::MMDDYY:
            case DATES::DDMMYY:
                return "  /  /  ";
            case DATES::MMYY:
                return "  /  ";
            case DATES::MMYYYY:
                return "  /    ";
            default:
                return "  /  /    ";
        }
    }
    if (n <= 30) {
        year = 1900, month = 1, day = static_cast<int>(n + 1);
    } else if (n <= 58) {
        year = 1900, month = 2, day = static_cast<int>(n - 30);
    } else {
        // Inverts day_number with t = 4 * (n - 59) + 3, day 59 being 1 March 1900. For 36524, t is
        // 145863, y is 99, r is 1532 and m is 10, so January 1st of the following year, 2000.
        long t = 4 * n - 233;
        long y = t / 1461;
        long r = ((t % 1461) / 4) * 5 + 2;
        long m = r / 153;
        day = static_cast<int>((r % 153) / 5 + 1);
        year = static_cast<int>(y + 1900);
        if (m < 10) {
            month = static_cast<int>(m + 3);
        } else {
            month = static_cast<int>(m - 9);
            ++year;
        }
    }
    const std::string yy = two_digits(year % 100);
    const std::string yyyy = std::to_string(year);
    switch (format) {
        case DATES::MMDDYY:
            return two_digits(month) + "/" + two_digits(day) + "/" + yy;
        case DATES::MMYY:
            return two_digits(month) + "/" + yy;
        case DATES::MMYYYY:
            return two_digits(month) + "/" + yyyy;
        case DATES::DDMMYY:
            return two_digits(day) + "/" + two_digits(month) + "/" + yy;
        case DATES::DDMMYYYY:
            return two_digits(day) + "/" + two_digits(month) + "/" + yyyy;
        case DATES::MMDDYYYY:
            break;
    }
    return two_digits(month) + "/" + two_digits(day) + "/" + yyyy;
}

std::string long_date_text(const LocalTime& when) {
    // Adding 7 brings a negative weekday back into the table: -1 picks entry 6.
    std::string out(kWeekdayNames[static_cast<std::size_t>(((when.weekday % 7) + 7) % 7)]);
    out += ' ';
    // Months count from 1, so 1 picks entry 0 and 12 picks entry 11; a month of 0 also lands on
    // 11.
    out += kMonthNames[static_cast<std::size_t>((when.month + 11) % 12)];
    out += ' ';
    out += std::to_string(when.day);
    out += ", ";
    out += std::to_string(when.year);
    return out;
}

}  // namespace board
