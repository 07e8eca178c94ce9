// The board's area list (--areas): one area a line, its name as the log writes it, optionally
// followed by a description; ";" or "#" starts a comment; blank lines are passed over. Names
// are kept as the history keeps them, so a list's area and the history's are compared as they
// stand.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace stats {

// One area of the board's area list.
struct ListedArea {
    std::string name;         // as the history keeps it: as talwick stores it, no trailing blanks
    std::string description;  // the rest of the line, blanks at both ends removed
};

struct AreaList {
    std::vector<ListedArea> areas;  // in the file's order, each name once
    std::unordered_map<std::string, std::size_t> index;
    const ListedArea* find(const std::string& name) const {
        const auto found = index.find(name);
        return found == index.end() ? nullptr : &areas[found->second];
    }
};

// The name the history keeps for an area name as a log writes it ("fidonews" -> "FIDONEWS").
std::string history_area_name(std::string_view written);

// Parses the text of an area list.
AreaList parse_area_list(std::string_view text);

}  // namespace stats
