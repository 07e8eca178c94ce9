// talwick's log rules written out plainly, to check the fast scan against: each rule as it reads,
// one line at a time, every position found by a search over the whole line, every slot found by
// a scan from slot 1, every date converted afresh. No shortcut, no SIMD, no threads, no index.
// Used by the unit tests and the log_lines fuzz target.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/text.h"
#include "talwick/areas.h"
#include "talwick/convertdate.h"
#include "tests/unit/plain_lines.h"

namespace plain {

// Position of the first occurrence of `word` in `line`, counted from 1; 0 when absent.
inline std::size_t position(std::string_view line, std::string_view word) {
    const std::size_t at = line.find(word);
    return at == std::string_view::npos ? 0 : at + 1;
}

// Up to `count` characters from column `column`; none when the column lies beyond the end.
inline std::string copy(std::string_view line, std::size_t column, std::size_t count) {
    if (column < 1 || column > line.size()) return {};
    return std::string(line.substr(column - 1, count));
}

inline std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The day number of a date text: month by the month table, year from today's date or from the
// text's last two characters when it is 9 long, then month/day/year as a text.
inline std::int32_t convert_date(const std::string& LOGDATESTRING, const talwick::RunDate& today) {
    static const char* const CALMONTH[14] = {"   ", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "   "};
    const std::string CHMONTH = copy(LOGDATESTRING, 4, 3);
    int month = 13;
    for (int i = 13; i >= 0; --i) {
        if (CHMONTH == CALMONTH[i]) month = i;  // the first equal entry wins
    }
    int year;
    if (LOGDATESTRING.size() == 9) {
        const int yy = board::STR_TO_INT(copy(LOGDATESTRING, 8, 2));
        year = yy < 80 ? 2000 + yy : 1900 + yy;
    } else {
        year = month > today.CURRENTMONTH ? today.CURRENTYEAR - 1 : today.CURRENTYEAR;
    }
    const std::string LOGMONTH =
        std::string(1, static_cast<char>('0' + month / 10)) + static_cast<char>('0' + month % 10);
    const std::string text =
        LOGMONTH + "/" + copy(LOGDATESTRING, 1, 2) + "/" + std::to_string(year);
    return board::DATE_TO_JULIAN(text, board::DATES::MMDDYYYY);
}

class Rules {
  public:
    Rules(std::string SYSOPNAME, talwick::RunDate today, board::Console& console)
        : SYSOPNAME_(std::move(SYSOPNAME)), today_(today), console_(console) {}

    std::vector<talwick::NEWREC> STATS;  // slot k is STATS[k - 1]; no free slots kept
    std::array<bool, talwick::kSlots> UPDATED{};
    // How often each step took effect (index = step): a generator of logs can show it reaches
    // every rule. fired[9] counts the entries dropped because the table was full.
    std::array<int, 10> fired{};

    // The table as loaded from a data file.
    void load(const talwick::AreaTable& table) {
        STATS.assign(table.STATS.begin(), table.STATS.begin() + table.used);
    }

    // Every line of the log in order, the line number shown before each; returns the count.
    std::int64_t read_log(const std::string& bytes, std::size_t max_line = 128) {
        return read_lines(plain_lines(bytes, max_line));
    }
    // The same for the log's lines as plain_lines gives them.
    std::int64_t read_lines(const std::vector<std::string>& lines) {
        std::int64_t LINECOUNT = 0;
        for (const std::string& INPUTLINE : lines) {
            ++LINECOUNT;
            console_.counter(35, 12, 6, LINECOUNT);
            examine(INPUTLINE);
        }
        return LINECOUNT;
    }

    // The steps in their order, each tried on every line.
    void examine(const std::string& INPUTLINE) {
        const std::string& line = INPUTLINE;
        const char marker = line.empty() ? '\0' : line[0];
        const std::size_t n = SYSOPNAME_.size();
        std::string CALLER;  // step 1
        if (marker == '+' && position(line, "SXF2 Begin") + position(line, "SXF1 Begin") +
                                     position(line, "OSXP Begin") ==
                                 19) {
            CALLER = upper(copy(line, 30, n));
            ++fired[2];
        }
        if (marker == '=' && copy(line, 19, 4) == "BWMX" &&
            position(line, "entering The Blue Wave Mail") > 0) {
            CALLER = upper(copy(line, 24, n));
            ++fired[3];
        }
        if (marker == '+' && position(line, "calling") > 30) {
            CALLER = upper(copy(line, 24, n));
            ++fired[4];
        }
        if (!CALLER.empty()) {
            const bool sysop = CALLER == SYSOPNAME_;
            for (bool& flag : UPDATED) flag = sysop;
            ++fired[5];
        }
        if (marker == '#' || marker == ':') {
            const std::size_t p = position(line, "MAX  Msg.area") + position(line, "OPUS Msg.area");
            if (p > 0) {
                ++fired[6];
                enter(line, copy(line, p + 14, 13), false);
            }
        }
        if (marker == '^' && position(line, "SXF2  Area") + position(line, "SXF1  Area") +
                                     position(line, "OSXP  Area") >
                                 0) {
            ++fired[7];
            enter(line, copy(line, 31, 15), false);
        }
        if (marker == '+' && position(line, "BWMX Bundled") == 19) {
            ++fired[8];
            enter(line, copy(line, 54, 15), true);
        }
    }

  private:
    void enter(const std::string& line, std::string text, bool blue_wave) {
        while (!text.empty() && text[0] == ' ') text.erase(0, 1);
        std::string LOGAREA = upper(text);
        while (LOGAREA.size() < 13) LOGAREA += ' ';
        LOGAREA = LOGAREA.substr(0, 13);
        const std::string LOGDATE = copy(line, 3, 6);
        if (blue_wave) {
            if (position(LOGAREA, "LOCAL BASE") == 1) {
                const std::string last_two = LOGAREA.substr(11, 2);
                const std::string first_ten = LOGAREA.substr(0, 10);
                LOGAREA = LOGAREA[12] == ' ' ? last_two + first_ten : last_two + " " + first_ten;
            } else {
                LOGAREA = "?? " + LOGAREA.substr(0, 10);
            }
        }
        CHECKENTRY(LOGAREA, LOGDATE);
    }

    // The last ten characters of a name (all of a shorter one): what tells the slots apart.
    static std::string_view key(std::string_view name) {
        return name.size() <= 10 ? name : name.substr(name.size() - 10);
    }

    // Compared a character at a time: no string is made, and no memory comparison is handed to
    // the fuzzer's hooks for each slot looked at.
    static bool same(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }

    void CHECKENTRY(std::string LAREA, const std::string& LDTE) {
        if (LAREA.size() >= 2 && LAREA[1] == ' ') LAREA = (" " + LAREA).substr(0, 13);
        // GETAREA: the key compared before the free-slot test, slot by slot.
        int AREAINDEX = 0;
        for (int k = 1; k <= talwick::kSlots && AREAINDEX == 0; ++k) {
            const std::size_t at = static_cast<std::size_t>(k - 1);
            if (at < STATS.size() && same(key(STATS[at].AREANAME), key(LAREA))) {
                AREAINDEX = k;
            } else if (at == STATS.size()) {
                STATS.push_back(talwick::NEWREC{LAREA});
                AREAINDEX = k;
            }
        }
        if (AREAINDEX == 0) {
            console_.write_line("Maximum number of echo areas reached " + LAREA + " skipped.");
            ++fired[9];
            return;
        }
        if (UPDATED[static_cast<std::size_t>(AREAINDEX - 1)]) return;
        // INCREMENT; the counts stop at 32767.
        talwick::NEWREC& area = STATS[static_cast<std::size_t>(AREAINDEX - 1)];
        if (area.NEWCOUNT < 32767) ++area.NEWCOUNT;
        if (area.OLDCOUNT < 32767) ++area.OLDCOUNT;
        UPDATED[static_cast<std::size_t>(AREAINDEX - 1)] = true;
        const std::int32_t WORKDATE = convert_date(LDTE, today_);
        if (area.FIRSTDATE == 0 || area.FIRSTDATE > WORKDATE) {
            if (area.LASTDATE == 0) area.LASTDATE = area.FIRSTDATE;
            area.FIRSTDATE = WORKDATE;
        } else if (area.LASTDATE < WORKDATE) {
            area.LASTDATE = WORKDATE;
        }
    }

    std::string SYSOPNAME_;
    talwick::RunDate today_;
    board::Console& console_;
};

}  // namespace plain
