// Log line recognition.
#include "talwick/lines.h"

#include <algorithm>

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

// True when the positions of "SXF2 Begin", "SXF1 Begin" and "OSXP Begin" add up to 19. Each
// position that counts toward 19 lies within the line's first 28 characters; a tag that first
// occurs further on makes the sum too large.
bool sxf_begin_at_19(std::string_view line) {
    static constexpr std::string_view kTags[] = {"SXF2 Begin", "SXF1 Begin", "OSXP Begin"};
    constexpr std::size_t kReach = 19 + 10 - 1;
    const std::string_view head = line.substr(0, std::min(line.size(), kReach));
    std::size_t sum = 0;
    bool missing[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t p = pos(kTags[i], head);
        sum += p;
        missing[i] = p == 0;
    }
    if (sum != 19) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (missing[i] && pos(kTags[i], line) != 0) return false;
    }
    return true;
}

// True when any of "SXF2  Area", "SXF1  Area" and "OSXP  Area" occurs.
bool sxf_area_entry(std::string_view line) {
    constexpr std::string_view kArea = "  Area";
    constexpr std::size_t kTag = 4;
    for (std::size_t at = line.find(kArea, kTag); at != std::string_view::npos;
         at = line.find(kArea, at + 1)) {
        const std::string_view tag = line.substr(at - kTag, kTag);
        if (tag == "SXF2" || tag == "SXF1" || tag == "OSXP") return true;
    }
    return false;
}

// The first occurrence of `word` is at column `column` exactly.
bool first_at(std::string_view word, std::string_view line, std::size_t column) {
    return pos(word, line.substr(0, std::min(line.size(), column + word.size() - 1))) == column;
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
    if (marker == '+' && sxf_begin_at_19(line)) CALLER.raw = copy(line, 30, sysop_length);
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
    if (marker == '^' && sxf_area_entry(line)) {
        enter(line, copy(line, 31, 15), false, table, context);
    }
    if (marker == '+' && first_at("BWMX Bundled", line, 19)) {
        enter(line, copy(line, 54, 15), true, table, context);
    }
}

}  // namespace talwick
