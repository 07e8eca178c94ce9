// The board's area list (--areas), in any of the three forms a board keeps it, told apart by
// their content:
//
//   tosser    a tosser's configuration: some line's first word is "EchoArea" (any case); each
//             such line is "EchoArea TAG PATH [options]", its description the value of
//             -d "..."; "#" starts a comment; every other line is the tosser's and passed over.
//   fidonet   the FidoNet area list of old: its first line names the system, every line after
//             it is "PATH TAG [NODES...]", PATH holding a drive ("C:"), a "\" or a leading "/",
//             or a "#" or "!" in front (a pass-through area); ";" starts a comment.
//   plain     the board's own list: "NAME [description]" a line; "#" and ";" start a comment.
//
// The rule: a file with an EchoArea line is a tosser's; else a file of two lines or more whose
// every line after the first starts with a PATH and holds a TAG is the FidoNet list; else a file
// none of whose lines starts with a PATH is the plain list. Anything else (PATH lines among
// others, NUL bytes) is of no known layout: BadAreaList, naming the line. A comment character
// starts a comment at the start of a line or after a blank, so "C# and C" stays a description.
//
// Each tag gets the name talwick gives it (upper case, cut to 13 characters), the name the
// history keeps, so a list's area and the history's are compared as they stand.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace stats {

enum class AreaListForm { kPlain, kFidoNet, kTosser };

// One area of the board's area list.
struct ListedArea {
    std::string name;          // as the history keeps it: as talwick stores it, no trailing blanks
    std::string tag;           // as the list writes it (what an area manager is sent)
    std::string description;   // blanks at both ends removed; empty when the list has none
    bool passthrough = false;  // a pass-through area: forwarded, never read on the board
    std::size_t line = 0;      // its line in the file, from 1
};

struct AreaList {
    AreaListForm form = AreaListForm::kPlain;
    // In the file's order, each tag once (the first line of a tag counts). Two tags that talwick
    // cuts to the same 13 characters are both here, with the same name.
    std::vector<ListedArea> areas;
    std::unordered_map<std::string, std::size_t> index;  // the first area of each name
    const ListedArea* find(const std::string& name) const {
        const auto found = index.find(name);
        return found == index.end() ? nullptr : &areas[found->second];
    }
};

// The file holds no area list of a known layout; the message says where and what was expected.
struct BadAreaList : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The name the history keeps for an area name as a log writes it ("fidonews" -> "FIDONEWS").
std::string history_area_name(std::string_view written);

// The key talwick's table tells an area by: the last ten of its 13 characters, blank-padded.
// Two names of one key share one slot of talwick's table.
std::string talwick_key(std::string_view name);

// "tosser", "fidonet", "plain".
const char* form_name(AreaListForm form);

// Parses the text of an area list in whichever form it is.
AreaList parse_area_list(std::string_view text);

// One reader per form, for a text already known to be of it.
AreaList parse_plain_list(std::string_view text);
AreaList parse_fidonet_list(std::string_view text);
AreaList parse_tosser_list(std::string_view text);

}  // namespace stats
