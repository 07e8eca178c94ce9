// Reading the data file in either layout, and the backup step.
#include "talwick/datafile.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "common/commit.h"
#include "common/files.h"
#include "common/text.h"

namespace talwick {
namespace {

// Converts area records between bytes and structs, and fills the area table from a data file of
// either layout. NEWTYPE tells the layouts apart by the first record. Both loaders clear the
// table, fill slots from 1 upward, and reindex at the end, because writing slots directly bypasses
// the index. A file with more whole records than slots ends the load with TooManyAreas.
constexpr std::int32_t kHeaderFirstDate = 400;

// Holds a value at the 16-bit limits: 40000 becomes 32767, where a bare cast would wrap it to
// -25536.
std::int16_t clamp16(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}

void show_loaded(int count, const Settings& settings, board::Console& console) {
    if (!settings.QUIET) console.write_line("Loaded" + board::right_aligned(count, 3) + " areas");
}

}  // namespace

// `out` needs room for 26 bytes. The name's length byte and 13 characters fill offsets 0 to 13, so
// the first date starts at 14.
void encode_newrec(const NEWREC& record, std::uint8_t* out) {
    board::put_counted(out, kAreaNameLength, record.AREANAME);
    board::put_i32(out + 14, record.FIRSTDATE);
    board::put_i32(out + 18, record.LASTDATE);
    board::put_i16(out + 22, record.OLDCOUNT);
    board::put_i16(out + 24, record.NEWCOUNT);
}

NEWREC decode_newrec(const std::uint8_t* in) {
    NEWREC record;
    record.AREANAME = board::get_counted(in, kAreaNameLength);
    record.FIRSTDATE = board::get_i32(in + 14);
    record.LASTDATE = board::get_i32(in + 18);
    record.OLDCOUNT = board::get_i16(in + 22);
    record.NEWCOUNT = board::get_i16(in + 24);
    return record;
}

// The blank name is what NEWTYPE recognises the current layout by.
NEWREC first_record() {
    NEWREC header;
    header.AREANAME = board::REPLICATE(kAreaNameLength, ' ');
    header.FIRSTDATE = kHeaderFirstDate;
    return header;
}

void encode_statrec(const STATREC& record, std::uint8_t* out) {
    board::put_counted(out, 13, record.AREANAME);
    board::put_counted(out + 14, 9, record.FIRSTDATE);
    board::put_counted(out + 24, 9, record.LASTDATE);
    board::put_counted(out + 34, 5, record.READCOUNT);
}

STATREC decode_statrec(const std::uint8_t* in) {
    return STATREC{board::get_counted(in, 13), board::get_counted(in + 14, 9),
                   board::get_counted(in + 24, 9), board::get_counted(in + 34, 5)};
}

bool NEWTYPE(const std::string& path) {
    if (!board::EXIST(path)) return true;
    board::InFile file;
    file.open(path, "NEWTYPE", true);
    bool current = true;
    // A file too short for one older record counts as current, such as one holding just the
    // 26-byte header.
    if (file.size() >= kStatRecLength) {
        std::uint8_t bytes[kStatRecLength];
        file.read_record(bytes, sizeof bytes);
        // Decoding as an older record works for both layouts, since each starts with a length byte
        // and a name of up to 13 characters.
        current = board::STRIP('A', ' ', decode_statrec(bytes).AREANAME).empty();
    }
    file.close();
    return current;
}

bool LOADNEWSTATS(const std::string& path, const Settings& settings, AreaTable& table,
                  board::Console& console) {
    // Cleared before the file is looked for, so a false answer leaves an empty table, not old
    // areas.
    table.clear();
    if (!board::EXIST(path)) return false;
    board::InFile file;
    file.open(path, "LOADNEWSTATS", true);
    std::uint8_t bytes[kNewRecLength];
    file.read_record(bytes, sizeof bytes);  // the header: not looked at
    int J = 0;
    while (!file.at_end()) {
        // With all 255 slots filled, another whole record stops the load before a slot past the
        // array is touched.
        if (J == kSlots && file.size() - file.position() >= kNewRecLength) {
            throw TooManyAreas{path};
        }
        ++J;
        file.read_record(bytes, sizeof bytes);
        NEWREC OLDDATA = decode_newrec(bytes);
        NEWREC& area = table.slot(J);
        // Names are brought to upper case and full width because an area's key is the last ten of
        // its 13 characters.
        area.AREANAME = board::PADLEFT(board::UPPER(OLDDATA.AREANAME), kAreaNameLength, ' ');
        area.FIRSTDATE = OLDDATA.FIRSTDATE;
        area.LASTDATE = OLDDATA.LASTDATE;
        area.OLDCOUNT = OLDDATA.OLDCOUNT;
        // With KEEPCOUNTS this run counts on from the stored figure; otherwise it starts at 0.
        area.NEWCOUNT = settings.KEEPCOUNTS ? OLDDATA.NEWCOUNT : 0;
    }
    show_loaded(J, settings, console);
    file.close();
    // Sets the number of used slots and builds the index, without which lookups would miss the
    // loaded areas.
    table.reindex();
    return true;
}

bool LOADSTATS(const std::string& path, const Settings& settings, const RunDate& today,
               AreaTable& table, board::Console& console) {
    table.clear();
    board::InFile file;
    if (!file.try_open(path, "LOADSTATS")) return false;
    int I = 0;
    std::uint8_t bytes[kStatRecLength];
    while (!file.at_end()) {
        if (I == kSlots && file.size() - file.position() >= kStatRecLength) {
            throw TooManyAreas{path};
        }
        ++I;
        file.read_record(bytes, sizeof bytes);
        const STATREC OLDREC = decode_statrec(bytes);
        NEWREC& area = table.slot(I);
        area.AREANAME = board::PADLEFT(board::UPPER(OLDREC.AREANAME), kAreaNameLength, ' ');
        // A nine-character text carries its own year: "12 Aug 91" gives 1991, and a year below 80
        // falls in the 2000s.
        area.FIRSTDATE = CONVERTDATE(OLDREC.FIRSTDATE, today);
        const std::string_view last_month = board::copy(OLDREC.LASTDATE, 4, 3);
        // The placeholder months are caught here because CONVERTDATE never fails and would make a
        // day number of them.
        area.LASTDATE = (last_month == "zzz" || last_month == "   ")
                            ? 0
                            : CONVERTDATE(OLDREC.LASTDATE, today);
        // Every character but blanks is a digit here, as the older writer left them; a count
        // of one character is read the same way.
        std::int64_t count = 0;
        // Blanks are skipped wherever they stand: " 4 17" goes 4, 41, 417. Five digits can reach
        // 99999, which the clamp then lowers to 32767.
        for (char c : OLDREC.READCOUNT) {
            if (c != ' ') count = count * 10 + (static_cast<unsigned char>(c) - 48);
        }
        area.OLDCOUNT = clamp16(count);
        area.NEWCOUNT = 0;
    }
    show_loaded(I, settings, console);
    file.close();
    table.reindex();
    return true;
}

void backup_check(const std::string& backup_path, const std::vector<std::string>& replaced) {
    if (board::EXIST(backup_path)) board::check_erasable(backup_path, "backup", replaced);
}

}  // namespace talwick
