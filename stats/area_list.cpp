// The board's area list.
#include "stats/area_list.h"

#include "talwick/areas.h"
#include "talwick/lines.h"

namespace stats {
namespace {

std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string history_area_name(std::string_view written) {
    talwick::PreparedEntry entry;
    talwick::DateMemo dates;
    talwick::prepare_entry(talwick::normalise_area(written.substr(0, 15)), "", {}, dates, entry);
    std::string_view name = entry.area_name();
    const std::size_t last = name.find_last_not_of(' ');
    return std::string(last == std::string_view::npos ? std::string_view()
                                                      : name.substr(0, last + 1));
}

AreaList parse_area_list(std::string_view text) {
    AreaList list;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (end < text.size() && text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
        const std::size_t comment = line.find_first_of(";#");
        if (comment != std::string_view::npos) line = line.substr(0, comment);
        line = trim(line);
        if (line.empty()) continue;
        const std::size_t gap = line.find_first_of(" \t");
        const std::string name = history_area_name(line.substr(0, gap));
        const std::string_view description =
            gap == std::string_view::npos ? std::string_view() : trim(line.substr(gap));
        if (list.index.count(name) != 0) continue;
        list.index.emplace(name, list.areas.size());
        list.areas.push_back({name, std::string(description)});
    }
    return list;
}

}  // namespace stats
