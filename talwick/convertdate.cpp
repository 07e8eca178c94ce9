// Log date texts to day numbers.
#include "talwick/convertdate.h"

#include <array>
#include <cstdint>
#include <string>

#include "common/calendar.h"
#include "common/text.h"

namespace talwick {
namespace {

// Entries 0 and 13 are blanks: three blanks give month 0, an unknown name month 13. Entries 1
// to 12 are the calendar's three-letter names.
constexpr std::array<std::string_view, 14> CALMONTH = [] {
    std::array<std::string_view, 14> table{};
    table[0] = "   ";
    for (int month = 1; month <= 12; ++month) {
        table[static_cast<std::size_t>(month)] = board::month_abbreviation(month);
    }
    table[13] = "   ";
    return table;
}();

// Three characters as one number: a month name is matched by comparing numbers, with no call
// to compare memory for each of the fourteen names.
constexpr std::uint32_t three_letters(std::string_view text) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<unsigned char>(text[2]);
}

}  // namespace

std::int32_t CONVERTDATE(std::string_view LOGDATESTRING, const RunDate& today) {
    const std::string_view text =
        LOGDATESTRING.substr(0, std::min<std::size_t>(LOGDATESTRING.size(), 9));
    const std::string_view CHMONTH = board::copy(text, 4, 3);
    int month = 13;
    if (CHMONTH.size() == 3) {
        const std::uint32_t name = three_letters(CHMONTH);
        for (int i = 0; i <= 13; ++i) {
            if (name == three_letters(CALMONTH[static_cast<std::size_t>(i)])) {
                month = i;
                break;
            }
        }
    }
    char LOGMONTH[3] = {static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10),
                        0};
    int NBRYEAR;
    if (text.size() == 9) {
        const int yy = board::STR_TO_INT(board::copy(text, 8, 2));
        NBRYEAR = yy < 80 ? yy + 2000 : yy + 1900;
    } else {
        NBRYEAR = month > today.CURRENTMONTH ? today.CURRENTYEAR - 1 : today.CURRENTYEAR;
    }
    std::string built;
    built.reserve(12);
    built.append(LOGMONTH, 2);
    built += '/';
    built.append(board::copy(text, 1, 2));
    built += '/';
    built += board::INT_TO_STR(NBRYEAR);
    return board::DATE_TO_JULIAN(built, board::DATES::MMDDYYYY);
}

}  // namespace talwick
