// The board's area list: names as talwick makes them, and the rule that tells the forms apart.
#include "stats/area_list.h"

#include <algorithm>

#include "stats/area_list_text.h"
#include "talwick/areas.h"
#include "talwick/lines.h"

namespace stats {

namespace area_text {

// Decides which of three layouts an area list's text has and passes it to that layout's reader,
// which in turn uses the line, comment and word helpers defined here. The helpers return views
// into the text they are given, so that text must outlive them; add_area() copies what the list
// keeps. parse_area_list() applies its tests in a fixed order, tosser, FidoNet, plain, and the
// first that fits decides for the whole text. Area names come from history_area_name(), which runs
// a tag through talwick's own preparation instead of imitating its rules.
std::vector<Line> lines_of(std::string_view text) {
    std::vector<Line> lines;
    std::size_t at = 0;
    std::size_t number = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back({++number, text.substr(at, end - at)});
        at = end + 1;
        if (end < text.size() && text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
    }
    return lines;
}

std::string_view without_comment(std::string_view line, std::string_view comment_chars) {
    for (std::size_t k = 0; k < line.size(); ++k) {
        if (comment_chars.find(line[k]) == std::string_view::npos) continue;
        // A comment character inside a word is passed over and the search goes on: with "#", the
        // line "C# talk # old" keeps "C# talk ". The blank before the comment stays, so callers
        // trim or split the result.
        if (k == 0 || line[k - 1] == ' ' || line[k - 1] == '\t') return line.substr(0, k);
    }
    return line;
}

std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // Text of blanks alone must return here, because the length computed below needs a first
    // character that is kept.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(" \t", at)) != std::string_view::npos) {
        std::size_t end = line.find_first_of(" \t", at);
        if (end == std::string_view::npos) end = line.size();
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// A node address such as "1:234/5" is no path: its first character is no letter, its slash does
// not lead, and it holds no backslash.
bool is_path(std::string_view word) {
    if (word.empty()) return false;
    if (word[0] == '#' || word[0] == '!' || word[0] == '/' || word[0] == '\\') return true;
    const unsigned char first = static_cast<unsigned char>(word[0]);
    if (word.size() >= 2 && word[1] == ':' &&
        ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')))
        return true;
    return word.find('\\') != std::string_view::npos;
}

void add_area(AreaList& list, std::string_view tag, std::string_view description, bool passthrough,
              std::size_t line) {
    auto upper = [](std::string_view text) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    };
    const std::string wanted = upper(tag);
    for (const ListedArea& listed : list.areas) {
        // Tags are compared whole, not by their shortened names, so a repeated tag is dropped
        // along with its description and pass-through mark, while two long tags that share a name
        // both stay.
        if (upper(listed.tag) == wanted) return;
    }
    ListedArea area;
    area.name = history_area_name(tag);
    area.tag = std::string(tag);
    area.description = std::string(trim(description));
    area.passthrough = passthrough;
    area.line = line;
    // emplace() leaves an existing name alone, so the index keeps pointing at the first area of
    // that name. The position is taken before the push, when the size is still the new area's
    // index.
    list.index.emplace(area.name, list.areas.size());
    list.areas.push_back(std::move(area));
}

}  // namespace area_text

std::string history_area_name(std::string_view written) {
    talwick::PreparedEntry entry;
    talwick::DateMemo dates;
    // Only the area matters here, so the entry's other inputs are left empty.
    talwick::prepare_entry(talwick::normalise_area(written.substr(0, 15)), "", {}, dates, entry);
    std::string_view name = entry.area_name();
    const std::size_t last = name.find_last_not_of(' ');
    return std::string(last == std::string_view::npos ? std::string_view()
                                                      : name.substr(0, last + 1));
}

// Padding comes before the cut, so short names lose their front too: "FIDONEWS" is padded to 13
// characters, drops "FID" and gives "ONEWS" with five blanks.
std::string talwick_key(std::string_view name) {
    std::string padded(name.substr(0, talwick::kAreaNameLength));
    padded.resize(talwick::kAreaNameLength, ' ');
    return padded.substr(talwick::kAreaNameLength - 10);
}

const char* form_name(AreaListForm form) {
    switch (form) {
        case AreaListForm::kTosser:
            return "tosser";
        case AreaListForm::kFidoNet:
            return "fidonet";
        case AreaListForm::kPlain:
            return "plain";
    }
    return "plain";
}

namespace {

constexpr const char* kExpected =
    "expected a tosser's configuration (EchoArea TAG PATH lines), a FidoNet area list (a line "
    "naming the system, then PATH TAG [NODES...] lines) or a list of NAME [description] lines";

std::string quoted(std::string_view word) {
    std::string out = "\"";  // appended, not "\"" + string: GCC 12 warns wrongly of that
    out += word;
    out += '"';
    return out;
}

}  // namespace

AreaList parse_area_list(std::string_view text) {
    using namespace area_text;
    // The mark an editor may put before a file's UTF-8 text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::vector<Line> lines = lines_of(text);
    // This runs before any layout is tried, so a NUL byte refuses the text whichever form the rest
    // resembles.
    for (const Line& line : lines) {
        if (line.text.find('\0') != std::string_view::npos) {
            throw BadAreaList("line " + std::to_string(line.number) +
                              " holds a NUL byte: not a text file; " + kExpected);
        }
    }
    // A tosser's configuration: an EchoArea line.
    for (const Line& line : lines) {
        const auto words = words_of(without_comment(line.text, "#"));
        // "echoarea" has eight letters, so words of another length are passed over without a copy.
        if (words.empty() || words[0].size() != 8) continue;
        std::string first(words[0]);
        std::transform(first.begin(), first.end(), first.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        if (first == "echoarea") return parse_tosser_list(text);
    }
    // The FidoNet list: after the system's line, PATH TAG lines only.
    std::vector<std::pair<std::size_t, std::vector<std::string_view>>> fidonet;
    for (const Line& line : lines) {
        // Only ";" is cut here, because "#" in front of a path marks a pass-through area in this
        // layout.
        auto words = words_of(without_comment(line.text, ";"));
        if (!words.empty()) fidonet.emplace_back(line.number, std::move(words));
    }
    // The first line that is not blank names the system and is exempt from the test; with no lines
    // at all, the search must not start beyond the end.
    const auto not_area_line = std::find_if(
        fidonet.begin() + (fidonet.empty() ? 0 : 1), fidonet.end(),
        [](const auto& line) { return line.second.size() < 2 || !is_path(line.second[0]); });
    // A single line passes the search with nothing to check, hence the demand for two.
    if (fidonet.size() >= 2 && not_area_line == fidonet.end()) return parse_fidonet_list(text);
    // The plain list: no line starts with a path.
    for (const Line& line : lines) {
        const auto words = words_of(without_comment(line.text, "#;"));
        if (words.empty() || !is_path(words[0])) continue;
        std::string why = "line " + std::to_string(line.number) + " starts with a path (" +
                          quoted(words[0]) + ")";
        if (not_area_line != fidonet.end()) {
            why += " but line " + std::to_string(not_area_line->first) +
                   (not_area_line->second.size() < 2 ? " names no area after it"
                                                     : " does not start with one");
        } else {
            why += " and no line after the first names an area";
        }
        throw BadAreaList("not an area list of a known layout: " + why + "; " + kExpected);
    }
    // A text with no lines left after comments also ends here and gives an empty plain list.
    return parse_plain_list(text);
}

}  // namespace stats
