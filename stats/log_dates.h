// The years of a log's dates. A log line carries day and month only; each log is dated by a
// reference date of its own, and within the log the year follows the lines.
//
// The reference: --today when given (one for every log), else a date in the log's file name
// ("MAX-20261231.LOG", "max-2026-12-31.log", "MAX-202612.LOG": the first of these forms in the
// name that is a real date; YYYYMM stands for the month's last day), else the log's
// modification time, else today.
//
// Walking forward through the counted lines (each session start before its first entry), a
// month more than six months earlier than the line before begins the next year (December to
// January, or across a gap of a few months); a step back of one month is a stretch of the log
// written again and keeps the year. The last line's year is the reference's by talwick's rule
// (a month later than the reference's belongs to the year before), and the years before it
// count back from there. A log with no new year in it is dated exactly as talwick dates it
// against the reference. A log whose last line is of the month after the reference's (the
// calls after midnight of a log named by its last day) is dated against that month instead. A log with a new year and also steps back of two to six months has its
// months in no order over more than a year: it cannot be dated that way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/calendar.h"

namespace stats {

enum class ReferenceSource { kGiven, kName, kModified, kToday };

struct LogReference {
    board::CivilDate date;
    ReferenceSource source = ReferenceSource::kToday;
};

// The first date in the last part of `path` in one of the forms above, if any.
std::optional<board::CivilDate> date_in_name(std::string_view path);

// The reference of the log at `path` (a host path): `given` when set, else its name's date,
// else the local date of its modification time (a regular file), else `today`.
LogReference reference_of(const std::string& path, const std::optional<board::CivilDate>& given,
                          const board::CivilDate& today);

// "from its name", "from its modification time", "--today", "today".
std::string_view source_text(ReferenceSource source);

// The walk through a log's months.
class YearWalk {
  public:
    // Takes the next counted line's month (0 to 13; only 1 to 12 take part) and answers the
    // number of new years before it in the log.
    int step(int month) {
        if (month >= 1 && month <= 12) {
            if (last_ != 0 && month < last_) {
                const int back = last_ - month;
                if (back > 6) {
                    ++new_years_;
                } else if (back >= 2) {
                    ++out_of_order_;
                }
            }
            last_ = month;
        }
        return new_years_;
    }
    int new_years() const { return new_years_; }
    int last_month() const { return last_; }  // 0: no dated line
    bool datable() const { return new_years_ == 0 || out_of_order_ == 0; }

  private:
    int last_ = 0;
    int new_years_ = 0;
    int out_of_order_ = 0;
};

// The years of one log, once its walk is known.
class LogYears {
  public:
    // `walk`: the whole log walked. `one_year`: read exactly as talwick does against the
    // reference (every month in the twelve up to it), whatever the walk found.
    LogYears(const LogReference& reference, const YearWalk& walk, bool one_year);

    // The year and month the log's lines are read against.
    int reference_year() const { return reference_.year; }
    int reference_month() const { return reference_.month; }
    bool one_year() const { return one_year_; }
    // The year talwick gives a line of `month` against the reference.
    int talwick_year(int month) const {
        return month > reference_.month ? reference_.year - 1 : reference_.year;
    }
    // The year of a line of `month` with `new_years` before it.
    int year(int month, int new_years) const {
        if (one_year_) return talwick_year(month);
        return last_year_ - (total_ - new_years);
    }
    int first_year() const { return one_year_ ? last_year_ : last_year_ - total_; }

  private:
    board::CivilDate reference_;
    bool one_year_;
    int total_;
    int last_year_;
};

// talwick's day number (as it makes it, modulo 65536) of a date of `month` (0 to 13) that it made
// in `from_year`, moved to `to_year`.
std::uint16_t moved_to_year(std::uint16_t day, int month, int from_year, int to_year);

}  // namespace stats
