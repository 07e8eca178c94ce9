// The area table and the once-per-session counting.
#include "talwick/areas.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"

namespace talwick {
namespace {

constexpr std::size_t kKeyLength = 10;
constexpr std::int16_t kCountMax = 32767;
// The mark makes a ten-character key's tail word differ from the 0 stored for a shorter key,
// whatever its last two characters are.
constexpr std::uint32_t kTenMark = 0x10000;  // an index entry's key is ten characters

// Keys are ten characters (names are thirteen); those take a fast path of two word loads.
std::uint64_t load_key_words(std::string_view key, std::uint64_t& tail) {
    // The key must have exactly ten characters: eight go to `head`, two to `tail`. memcpy is used
    // because a key starts at any offset in a name and need not be aligned.
    std::uint64_t head = 0;
    std::uint16_t rest = 0;
    std::memcpy(&head, key.data(), 8);
    std::memcpy(&rest, key.data() + 8, 2);
    tail = rest;
    return head;
}

// Adding and looking up both hash through here, so a key must take the same branch each time; its
// length alone decides that. The word branch depends on the machine's byte order, so the values
// are of use only within a run.
std::uint32_t hash_key(std::string_view key) {
    if (key.size() == kKeyLength) {
        std::uint64_t tail;
        const std::uint64_t head = load_key_words(key, tail);
        return static_cast<std::uint32_t>(((head ^ (tail << 48) ^ tail) * 0x9E3779B97F4A7C15ull) >> 32);
    }
    std::uint32_t h = 2166136261u;
    for (char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

bool same_key(std::string_view a, std::string_view b) {
    if (a.size() == kKeyLength && b.size() == kKeyLength) {
        std::uint64_t a_tail, b_tail;
        return load_key_words(a, a_tail) == load_key_words(b, b_tail) && a_tail == b_tail;
    }
    return a == b;
}

// "COMPUTER TALK" has the key "PUTER TALK". Names that differ only in their first three of 13
// characters therefore share one slot; a name of ten characters or fewer is its own key.
std::string_view key_of(std::string_view name) {
    return name.size() <= kKeyLength ? name : name.substr(name.size() - kKeyLength);
}

// The probe position of `key` in the index: its slot, or the empty entry where it belongs.
[[gnu::always_inline]] inline std::size_t probe(const AreaTable& table, std::string_view key,
                                               std::uint32_t hash) {
    // The mask works because the index has 1024 entries, a power of two. At most 255 are ever
    // used, so each probe loop meets an empty entry and ends.
    const std::size_t mask = table.index.size() - 1;
    std::size_t at = hash & mask;
    if (key.size() == kKeyLength) {
        // Only a name of ten characters or more has a ten-character key.
        std::uint64_t tail;
        const std::uint64_t head = load_key_words(key, tail);
        const std::uint32_t marked_tail = static_cast<std::uint32_t>(tail) | kTenMark;
        for (;; at = (at + 1) & mask) {
            if (table.index[at] == 0) return at;
            // The words beside the index settle the match without touching the slot's name.
            if (table.index_head[at] == head && table.index_tail[at] == marked_tail) return at;
        }
    }
    while (table.index[at] != 0 && !same_key(key_of(table.slot(table.index[at]).AREANAME), key)) {
        at = (at + 1) & mask;
    }
    return at;
}

// Puts slot `number` in the empty index entry `at`, with its key beside it.
void set_entry(AreaTable& table, std::size_t at, int number) {
    // The slot's AREANAME must be set before this call, as the key is taken from it.
    table.index[at] = static_cast<std::int16_t>(number);
    const std::string_view key = key_of(table.slot(number).AREANAME);
    if (key.size() == kKeyLength) {
        std::uint64_t tail;
        table.index_head[at] = load_key_words(key, tail);
        table.index_tail[at] = static_cast<std::uint32_t>(tail) | kTenMark;
    } else {
        table.index_head[at] = 0;
        table.index_tail[at] = 0;
    }
}

void add_key(AreaTable& table, int number) {
    const std::string_view key = key_of(table.slot(number).AREANAME);
    const std::size_t at = probe(table, key, hash_key(key));
    // When two slots have the same key, the lower one is already in the index and the later one is
    // left out, which keeps the answer equal to a scan from slot 1.
    if (table.index[at] == 0) set_entry(table, at, number);
}

std::int16_t add_one(std::int16_t count) {
    // Stays at 32767 once there, since one more would wrap to a negative count.
    return count >= kCountMax ? count : static_cast<std::int16_t>(count + 1);
}

}  // namespace

void AreaTable::clear() {
    STATS.fill(NEWREC{});
    UPDATED.fill(false);
    index.fill(0);
    index_head.fill(0);
    index_tail.fill(0);
    used = 0;
}

void AreaTable::reindex() {
    // index_head and index_tail may keep old words: probe() looks at them only where index is not
    // 0, and set_entry() writes them anew.
    index.fill(0);
    used = 0;
    while (used < kSlots && !STATS[static_cast<std::size_t>(used)].AREANAME.empty()) ++used;
    for (int number = 1; number <= used; ++number) add_key(*this, number);
}

int GETAREA(AreaTable& table, std::string_view LOGAREA) {
    const std::string_view key = key_of(LOGAREA);
    const std::size_t at = probe(table, key, hash_key(key));
    // The lookup comes before the test for a full table, so names already known are still found
    // when all 255 slots are taken.
    if (table.index[at] != 0) return table.index[at];
    if (table.used >= kSlots) return kTableFull;
    const int number = ++table.used;
    // The name is stored as given, without padding or change of case, and before set_entry() reads
    // its key. `at` still holds, as nothing has touched the index since the probe.
    table.slot(number).AREANAME = std::string(LOGAREA);
    set_entry(table, at, number);
    return number;
}

std::int32_t DateMemo::convert(std::string_view LDATE, const RunDate& run_today) {
    // The memo holds eight bytes, so a nine-character text such as "12 Aug 91" is converted each
    // time and leaves the memo as it was.
    if (LDATE.size() > sizeof text) return CONVERTDATE(LDATE, run_today);
    std::uint64_t bytes = 0;
    if (!LDATE.empty()) std::memcpy(&bytes, LDATE.data(), LDATE.size());
    // Today's year and month belong to the match because a text without a year gets its year from
    // them. The length is compared too, since the unused bytes are zero and a text could itself
    // end in zero bytes.
    if (!valid || text != bytes || length != LDATE.size() ||
        today.CURRENTYEAR != run_today.CURRENTYEAR || today.CURRENTMONTH != run_today.CURRENTMONTH) {
        text = bytes;
        length = LDATE.size();
        today = run_today;
        day = CONVERTDATE(LDATE, run_today);
        valid = true;
    }
    return day;
}

void INCREMENT(AreaTable& table, int AREANBR, std::string_view LDATE, const RunDate& today) {
    INCREMENT(table, AREANBR, table.last_date.day_number(LDATE, today));
}

// AREANBR must be a real slot, 1 to 255; GETAREA's kTableFull must be caught before. The flag is
// set here but not tested: that is left to CHECKENTRY, so a direct call always counts.
void INCREMENT(AreaTable& table, int AREANBR, std::int32_t WORKDATE) {
    NEWREC& area = table.slot(AREANBR);
    area.NEWCOUNT = add_one(area.NEWCOUNT);
    area.OLDCOUNT = add_one(area.OLDCOUNT);
    table.UPDATED[static_cast<std::size_t>(AREANBR - 1)] = true;
    // With days 100, 90 and 120 on a new slot: 100 becomes FIRSTDATE and LASTDATE stays 0; 90
    // moves 100 to LASTDATE and becomes FIRSTDATE; 120 then replaces 100 as LASTDATE.
    if (area.FIRSTDATE == 0 || area.FIRSTDATE > WORKDATE) {
        if (area.LASTDATE == 0) area.LASTDATE = area.FIRSTDATE;
        area.FIRSTDATE = WORKDATE;
    } else if (area.LASTDATE < WORKDATE) {
        area.LASTDATE = WORKDATE;
    }
}

void prepare_entry(std::string_view LAREA, std::string_view LDTE, const RunDate& today,
                   DateMemo& memo, PreparedEntry& entry) {
    // The name: at most 13 characters, a blank put in front when the second one is a blank.
    std::size_t length = std::min(LAREA.size(), kAreaNameLength);
    // "A OS2" becomes " A OS2". A name already 13 long loses its last character to the blank, so
    // the length never passes 13.
    if (length >= 2 && LAREA[1] == ' ') {
        entry.name[0] = ' ';
        std::memcpy(entry.name + 1, LAREA.data(), std::min(length, kAreaNameLength - 1));
        length = std::min(length + 1, kAreaNameLength);
    } else {
        std::memcpy(entry.name, LAREA.data(), length);
    }
    entry.length = static_cast<std::uint8_t>(length);
    // The memo is read and written here without a lock, so each thread that prepares entries needs
    // its own.
    entry.day = static_cast<std::uint16_t>(memo.day_number(LDTE, today));
}

namespace {

// CHECKENTRY for a name not in the index, or one whose key is not ten characters: the name is
// added, or skipped when the table is full.
[[gnu::noinline]] void new_or_other_entry(AreaTable& table, const PreparedEntry& entry,
                                          board::Console& console) {
    const int AREAINDEX = GETAREA(table, entry.area_name());
    // kTableFull is 256, one past the last slot, so it must be dealt with before it is used as a
    // slot number.
    if (AREAINDEX == kTableFull) {
        console.write_line("Maximum number of echo areas reached " + std::string(entry.area_name()) +
                           " skipped.");
        return;
    }
    if (!table.UPDATED[static_cast<std::size_t>(AREAINDEX - 1)]) {
        INCREMENT(table, AREAINDEX, entry.day);
    }
}

}  // namespace

void CHECKENTRY(AreaTable& table, const PreparedEntry& entry, board::Console& console) {
    int AREAINDEX = 0;
    // A shorter name leaves AREAINDEX at 0 and goes through GETAREA, which finds it if it is known
    // already.
    if (entry.length == kAreaNameLength) {
        // The usual name of 13 characters, looked up in the index at once.
        const std::string_view key = key_of(entry.area_name());
        AREAINDEX = table.index[probe(table, key, hash_key(key))];
    }
    if (AREAINDEX == 0) {
        new_or_other_entry(table, entry, console);
        return;
    }
    // An area already flagged in this session is passed over whole: neither its counts nor its
    // dates change.
    if (!table.UPDATED[static_cast<std::size_t>(AREAINDEX - 1)]) {
        INCREMENT(table, AREAINDEX, entry.day);
    }
}

void CHECKENTRY(AreaTable& table, std::string_view LAREA, std::string_view LDTE,
                const RunDate& today, board::Console& console) {
    // Uses the table's own date memo, so this form belongs to the thread that owns the table.
    PreparedEntry entry;
    prepare_entry(LAREA, LDTE, today, table.last_date, entry);
    CHECKENTRY(table, entry, console);
}

}  // namespace talwick
