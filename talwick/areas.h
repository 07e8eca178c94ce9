// The area table: one slot per message area, with its dates and counts, and the session flags
// that let each area be counted at most once per caller session.
//
// Slots are used from slot 1 upward without gaps. An area's key is the last ten characters of
// its 13-character name; the first slot whose key matches a name is that name's slot. The index
// finds that slot without a scan, and always gives the same slot a scan from slot 1 would.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/console.h"
#include "talwick/convertdate.h"

namespace talwick {

// One area.
struct NEWREC {
    std::string AREANAME;      // upper case, blank-padded to 13; empty = free slot
    std::int32_t FIRSTDATE = 0;  // day number of the earliest counted access; 0 = none
    std::int32_t LASTDATE = 0;   // day number of the latest counted access; 0 = none yet
    std::int16_t OLDCOUNT = 0;   // running total over all runs
    std::int16_t NEWCOUNT = 0;   // this run's count (plus the carried one with -M)

    bool operator==(const NEWREC&) const = default;
};

inline constexpr int kSlots = 255;
inline constexpr int kTableFull = 256;  // GETAREA's answer when a new name finds no slot
inline constexpr std::size_t kAreaNameLength = 13;

// The last date text converted, and its day number: log lines come in runs of one date.
struct DateMemo {
    std::int32_t day_number(std::string_view LDATE, const RunDate& today) {
        // The usual "dd Mon" of the date before, taken in registers.
        if (LDATE.size() == 6 && length == 6 && valid && today.CURRENTYEAR == this->today.CURRENTYEAR &&
            today.CURRENTMONTH == this->today.CURRENTMONTH) {
            std::uint32_t first;
            std::uint16_t last;
            std::memcpy(&first, LDATE.data(), 4);
            std::memcpy(&last, LDATE.data() + 4, 2);
            if ((first | (std::uint64_t{last} << 32)) == text) return day;
        }
        return convert(LDATE, today);
    }
    std::int32_t convert(std::string_view LDATE, const RunDate& today);

    std::uint64_t text = 0;  // the date text's bytes, zero after them; at most eight
    std::size_t length = 0;
    RunDate today;
    std::int32_t day = 0;
    bool valid = false;
};

// An area entry made ready without the table, so that this work can be done on another thread:
// the name as the table takes it and the day number of its date text.
struct PreparedEntry {
    char name[16];           // the name's characters (then room for a 16-byte store)
    std::uint16_t day = 0;   // day numbers run from 0 to 65535
    std::uint8_t length = 0;
    std::string_view area_name() const { return std::string_view(name, length); }
};

struct AreaTable {
    std::array<NEWREC, kSlots> STATS;    // slot k is STATS[k - 1]
    std::array<bool, kSlots> UPDATED{};  // set: not to be counted in this session
    int used = 0;                        // slots 1 to used hold areas

    // Empties every slot and clears every flag.
    void clear();
    // After slots were filled directly (the data file loaders): counts them and rebuilds the index.
    void reindex();
    void set_all_flags(bool value) { UPDATED.fill(value); }

    NEWREC& slot(int number) { return STATS[static_cast<std::size_t>(number - 1)]; }
    const NEWREC& slot(int number) const { return STATS[static_cast<std::size_t>(number - 1)]; }

    // Index of keys: slot numbers by hash of the key, 0 = empty.
    std::array<std::int16_t, 1024> index{};
    // Beside each used index entry, its slot's key when ten characters long, as one word of its
    // first eight characters and one of its last two with bit 16 set (0 for a shorter key).
    std::array<std::uint64_t, 1024> index_head{};
    std::array<std::uint32_t, 1024> index_tail{};

    // Date texts converted for CHECKENTRY and INCREMENT.
    DateMemo last_date;
};

// The slot of `LOGAREA` (1 to 255), stored in the first free slot when new; 256 when the table
// is full and the name is not in it.
int GETAREA(AreaTable& table, std::string_view LOGAREA);

// Counts one access of slot `AREANBR` on date text `LDATE`, sets its flag and widens its dates.
void INCREMENT(AreaTable& table, int AREANBR, std::string_view LDATE, const RunDate& today);
// The same with the date text's day number.
void INCREMENT(AreaTable& table, int AREANBR, std::int32_t WORKDATE);

// One area entry of the log: finds or adds the slot and counts it unless its flag is set.
// A new name that finds the table full is reported on the console and dropped.
void CHECKENTRY(AreaTable& table, std::string_view LAREA, std::string_view LDTE,
                const RunDate& today, board::Console& console);

// CHECKENTRY in two halves: the entry made ready (any thread), then counted in the table.
void prepare_entry(std::string_view LAREA, std::string_view LDTE, const RunDate& today,
                   DateMemo& memo, PreparedEntry& entry);
void CHECKENTRY(AreaTable& table, const PreparedEntry& entry, board::Console& console);

}  // namespace talwick
