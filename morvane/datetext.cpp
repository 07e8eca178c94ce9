// Date texts, log time stamps and fixed-width numbers.
#include "morvane/datetext.h"

#include "common/calendar.h"

namespace morvane {
namespace {

// The remainder of a negative year is negative in C++, so 100 is added before the second
// remainder: 1991 gives "91", 2005 gives "05" and -1 gives "99".
std::string two_digit_year(int year) {
    const int yy = ((year % 100) + 100) % 100;
    return board::PADRIGHT(board::INT_TO_STR(yy), 2, '0');
}

std::string blank_padded_day(int day) { return board::PADRIGHT(board::INT_TO_STR(day), 2, ' '); }

}  // namespace

std::string_view CALMONTH(int month) {
    // Three blanks keep the width of a month name, so the date text around an impossible month
    // keeps its columns.
    if (month < 1 || month > 12) return "   ";
    return board::month_abbreviation(month);
}

std::string LFNUMSTR(std::uint16_t NUM, std::uint16_t WID) {
    const std::string S = board::INT_TO_STR(NUM);
    if (S.size() > WID) return std::string(board::LAST(WID, S));
    return board::PADRIGHT(S, WID, '0');
}

// Yesterday is worked out by four cases tried in order: 1 March, 1 January, the first of another
// month, and any other day. The March test must stay ahead of the general first-of-month case,
// which would otherwise take its February length from days_in_month.
DateTexts date_texts(const board::LocalTime& now) {
    const int CURRENTYEAR = now.year;
    const int CURRENTMONTH = now.month;
    const int CURRENTDAY = now.day;
    const std::string year = two_digit_year(CURRENTYEAR);

    DateTexts texts;
    texts.TODAY =
        blank_padded_day(CURRENTDAY) + " " + std::string(CALMONTH(CURRENTMONTH)) + " " + year;
    std::string& before = texts.YESTERDAY;
    if (CURRENTDAY == 1 && CURRENTMONTH == 3) {
        // Every fourth year is taken as a leap year, 1900 and 2100 included.
        before = (CURRENTYEAR % 4 == 0 ? "29 Feb " : "28 Feb ") + year;
    } else if (CURRENTDAY == 1 && CURRENTMONTH == 1) {
        // Here yesterday lies in another year, so the year text is built anew: 1 Jan 1992 gives
        // "31 Dec 91".
        before = "31 Dec " + two_digit_year(CURRENTYEAR - 1);
    } else if (CURRENTDAY == 1) {
        // The month before has 30 or 31 days (February is the rule above).
        const int days_before = CURRENTMONTH >= 2 && CURRENTMONTH <= 12
                                    ? board::days_in_month(CURRENTYEAR, CURRENTMONTH - 1)
                                    : 31;
        before = board::INT_TO_STR(days_before) + " " + std::string(CALMONTH(CURRENTMONTH - 1)) +
                 " " + year;
    } else {
        // The day is padded after the subtraction, so 10 Aug 1991 gives " 9 Aug 91" with its
        // leading blank.
        before = blank_padded_day(CURRENTDAY - 1) + " " + std::string(CALMONTH(CURRENTMONTH)) +
                 " " + year;
    }
    texts.TODAY = board::fit(texts.TODAY, kDateTextLength);
    texts.YESTERDAY = board::fit(texts.YESTERDAY, kDateTextLength);
    return texts;
}

void SETDATE(std::string& CURRENTMINUSONE, std::string& CURRENT, const board::Clock& clock,
             board::Console& console) {
    const board::LocalTime now = clock.now();
    if (now.year == 1980)
        console.write_line("System date is in 1980, run results may be strange!!!");
    DateTexts texts = date_texts(now);
    CURRENTMINUSONE = std::move(texts.YESTERDAY);
    CURRENT = std::move(texts.TODAY);
}

std::string log_stamp(const board::LocalTime& now) {
    constexpr std::size_t kDateStrMax = 30;
    std::string DATESTR = board::fit(board::long_date_text(now), kDateStrMax);
    const std::size_t I = board::pos(" ", DATESTR);
    // Positions count from 1 while DATESTR's index counts from 0, so DATESTR[J - 3] is the
    // character at position J - 2, the tens place of the day. With "," at position 16, a blank at
    // index 13 becomes "0", and the copy from position 14 then yields a day such as "05". The
    // blank must be replaced before that copy, and the test on J keeps the unsigned subtraction
    // from wrapping.
    const std::size_t J = board::pos(",", DATESTR);
    // The long date text always holds a blank after the weekday and a "," after the day.
    if (J >= 3 && DATESTR[J - 3] == ' ') DATESTR[J - 3] = '0';
    std::string out(board::copy(DATESTR, J >= 2 ? J - 2 : 1, 2));
    out += ' ';
    out += board::copy(DATESTR, I + 1, 3);
    out += ' ';
    out += LFNUMSTR(static_cast<std::uint16_t>(now.hour), 2);
    out += ':';
    out += LFNUMSTR(static_cast<std::uint16_t>(now.minute), 2);
    out += ':';
    out += LFNUMSTR(static_cast<std::uint16_t>(now.second), 2);
    return out;
}

std::string OPUSLOGTIME(const board::Clock& clock) { return log_stamp(clock.now()); }

}  // namespace morvane
