// Log line recognition.
#include "talwick/lines.h"

#include "common/text.h"

namespace talwick {
namespace {

using board::copy;
using board::pos;

char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The caller named from `column`: as many upper-cased characters as the sysop name has.
// The verdict needs only whether it is empty and whether it equals the sysop name.
struct Caller {
    std::string_view raw;  // the line's characters, not yet upper-cased
    bool is(std::string_view sysop) const {
        if (raw.size() != sysop.size()) return false;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (upper_char(raw[i]) != sysop[i]) return false;
        }
        return true;
    }
};

// The position of "MAX  Msg.area" plus that of "OPUS Msg.area" (each 0 when absent), found in
// one search: both end in "Msg.area", so each first occurrence is the first "Msg.area" that
// the tag's five characters precede.
std::size_t msg_area_position(std::string_view line) {
    constexpr std::string_view kArea = "Msg.area";
    constexpr std::size_t kDot = 3;  // "." is rare in log lines: look for it, then around it
    constexpr std::size_t kTag = 5;
    std::size_t max_at = 0, opus_at = 0;
    for (std::size_t dot = line.find('.', kTag + kDot);
         dot != std::string_view::npos && !(max_at && opus_at); dot = line.find('.', dot + 1)) {
        const std::size_t at = dot - kDot;
        if (line.substr(at, kArea.size()) != kArea) continue;
        const std::string_view tag = line.substr(at - kTag, kTag);
        if (max_at == 0 && tag == "MAX  ") max_at = at - kTag + 1;
        if (opus_at == 0 && tag == "OPUS ") opus_at = at - kTag + 1;
    }
    return max_at + opus_at;
}

void enter(std::string_view line, std::string_view area_text, bool blue_wave, AreaTable& table,
           const LineContext& context) {
    std::string LOGAREA = normalise_area(area_text);
    const std::string_view LOGDATE = copy(line, 3, 6);
    if (blue_wave) LOGAREA = blue_wave_name(LOGAREA);
    CHECKENTRY(table, LOGAREA, LOGDATE, context.today, context.console);
}

}  // namespace

std::string normalise_area(std::string_view area_text) {
    std::size_t first = area_text.find_first_not_of(' ');
    std::string name(first == std::string_view::npos ? std::string_view() : area_text.substr(first));
    board::upper_in_place(name);
    name.resize(kAreaNameLength, ' ');
    return name;
}

std::string blue_wave_name(const std::string& LOGAREA) {
    const std::string_view name(LOGAREA);
    if (pos("LOCAL BASE", name) == 1) {
        const std::string_view last_two = board::LAST(2, name);
        const std::string_view first_ten = name.substr(0, 10);
        std::string out(last_two);
        if (name.size() < 13 || name[12] != ' ') out += ' ';
        out.append(first_ten);
        return out;
    }
    return "?? " + std::string(name.substr(0, 10));
}

void examine_line(std::string_view INPUTLINE, AreaTable& table, const LineContext& context) {
    if (INPUTLINE.empty()) return;
    const char marker = INPUTLINE[0];
    if (marker != '+' && marker != '=' && marker != '#' && marker != ':' && marker != '^') return;
    const std::string_view line = INPUTLINE;
    const std::size_t sysop_length = context.SYSOPNAME.size();

    // Session starts; the last one that applies names the caller.
    Caller CALLER;
    if (marker == '+' &&
        pos("SXF2 Begin", line) + pos("SXF1 Begin", line) + pos("OSXP Begin", line) == 19) {
        CALLER.raw = copy(line, 30, sysop_length);
    }
    if (marker == '=' && copy(line, 19, 4) == "BWMX" &&
        pos("entering The Blue Wave Mail", line) > 0) {
        CALLER.raw = copy(line, 24, sysop_length);
    }
    if (marker == '+' && pos("calling", line) > 30) CALLER.raw = copy(line, 24, sysop_length);
    if (!CALLER.raw.empty()) table.set_all_flags(CALLER.is(context.SYSOPNAME));

    // Area entries.
    if (marker == '#' || marker == ':') {
        const std::size_t p = msg_area_position(line);
        if (p > 0) enter(line, copy(line, p + 14, 13), false, table, context);
    }
    if (marker == '^' &&
        pos("SXF2  Area", line) + pos("SXF1  Area", line) + pos("OSXP  Area", line) > 0) {
        enter(line, copy(line, 31, 15), false, table, context);
    }
    if (marker == '+' && pos("BWMX Bundled", line) == 19) {
        enter(line, copy(line, 54, 15), true, table, context);
    }
}

}  // namespace talwick
