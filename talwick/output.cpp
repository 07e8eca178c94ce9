// Sorted report and data file output.
#include "talwick/output.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "talwick/datafile.h"

namespace talwick {
namespace {

// Turns the area table into sorted records and writes each one that passes the filter as a data
// record, a report line and, unless QUIET is set, a screen line. INP copies the filled slots and
// sorted_areas orders them by LESS. OUTP writes them in the order given, so its caller has to sort
// first. Both files are finished here but still have to be committed by the caller.
constexpr const char* kLineEnd = "\r\n";

// The name must already be padded, as INP does, or the columns shift. The widths add up to 13 + 1
// + 10 + 1 + 10 + gap + 7 + 7, which is 52 with the report's three blanks and 51 with the screen's
// two.
std::string area_line(const NEWREC& area, const char* gap) {
    std::string line = area.AREANAME;
    line += ' ';
    line += board::JULIAN_TO_DATE(static_cast<std::uint16_t>(area.FIRSTDATE & 0xFFFF),
                                  board::DATES::MMDDYYYY);
    line += ' ';
    line += board::JULIAN_TO_DATE(static_cast<std::uint16_t>(area.LASTDATE & 0xFFFF),
                                  board::DATES::MMDDYYYY);
    line += gap;
    line += board::right_aligned(area.NEWCOUNT, 7);
    line += board::right_aligned(area.OLDCOUNT, 7);
    return line;
}

// Without KEEPAREA, an area whose two counts add up to 0 is left out of the new data file as well
// as the report, so the next run no longer finds it there.
bool passes(const NEWREC& area, const Settings& settings) {
    return settings.KEEPAREA || static_cast<int>(area.OLDCOUNT) + area.NEWCOUNT > 0;
}

}  // namespace

std::vector<NEWREC> INP(AreaTable& table) {
    std::vector<NEWREC> released;
    released.reserve(kSlots);
    // The bound is tested before the slot is read, so a full table ends the loop without touching
    // slot kSlots + 1.
    for (int number = 1; number <= kSlots && !table.slot(number).AREANAME.empty(); ++number) {
        NEWREC& area = table.slot(number);
        // `area` is a reference, so the padded name is stored in the table too, not just in the
        // copy.
        area.AREANAME = board::PADLEFT(area.AREANAME, kAreaNameLength, ' ');
        released.push_back(area);
    }
    return released;
}

bool LESS(const NEWREC& FIRSTAREA, const NEWREC& SECONDAREA) {
    const std::string& a = FIRSTAREA.AREANAME;
    const std::string& b = SECONDAREA.AREANAME;
    const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    // When one name is the beginning of the other, the shorter sorts first: "ABC" comes before
    // "ABCD".
    return order < 0 || (order == 0 && a.size() < b.size());
}

std::vector<NEWREC> sorted_areas(AreaTable& table) {
    std::vector<NEWREC> areas = INP(table);
    // LESS sees only names, so the stable sort leaves areas of equal name in slot order.
    std::stable_sort(areas.begin(), areas.end(), LESS);
    return areas;
}

std::string report_heading(const std::string& date_text) {
    std::string out = "        Echo area Use Report         " + date_text + kLineEnd;
    out += std::string(" ") + kLineEnd;
    out += std::string("  Area        From       To               New  Total") + kLineEnd;
    out += std::string(" ") + kLineEnd;
    return out;
}

std::string report_line(const NEWREC& area) { return area_line(area, "   "); }

std::string screen_line(const NEWREC& area) { return area_line(area, "  "); }

void OUTP(const std::vector<NEWREC>& sorted, const Settings& settings,
          const std::string& data_path, const std::string& report_path,
          board::ReplacementFile& data_file, board::ReplacementFile& report_file,
          const board::Clock& clock, board::Console& console) {
    data_file.create(data_path, "OUTP/data");
    report_file.create(report_path, "OUTP/report");
    std::uint8_t bytes[kNewRecLength];
    encode_newrec(first_record(), bytes);
    // The data file opens with this leading record, ahead of any area and even when no area
    // passes.
    data_file.write(bytes, sizeof bytes);
    report_file.write(report_heading(board::DATE(clock)));
    if (!settings.QUIET) console.write_line();
    for (const NEWREC& WORKREC : sorted) {
        if (!passes(WORKREC, settings)) continue;
        encode_newrec(WORKREC, bytes);
        data_file.write(bytes, sizeof bytes);
        if (!settings.QUIET) console.write_line(screen_line(WORKREC));
        report_file.write(report_line(WORKREC) + kLineEnd);
    }
    data_file.finish();
    report_file.finish();
}

}  // namespace talwick
