// The readers of the three area-list forms.
#include "stats/area_list_text.h"

namespace stats {

using namespace area_text;

// Turns the text of each of the three layouts into an AreaList. The readers share one course: cut
// the text into lines, take a tag and what belongs to it from each, and leave names, trimming and
// repeated tags to add_area(). They do not check the layout, which parse_area_list() settles
// beforehand; lines that do not fit are skipped without an error.
AreaList parse_plain_list(std::string_view text) {
    AreaList list;
    list.form = AreaListForm::kPlain;
    for (const Line& line : lines_of(text)) {
        const std::string_view kept = trim(without_comment(line.text, "#;"));
        if (kept.empty()) continue;
        const std::size_t gap = kept.find_first_of(" \t");
        const std::string_view description =
            gap == std::string_view::npos ? std::string_view() : kept.substr(gap);
        add_area(list, kept.substr(0, gap), description, false, line.number);
    }
    return list;
}

AreaList parse_fidonet_list(std::string_view text) {
    AreaList list;
    list.form = AreaListForm::kFidoNet;
    bool system_line = true;
    for (const Line& line : lines_of(text)) {
        const auto words = words_of(without_comment(line.text, ";"));
        // Blank and comment lines are skipped before the system line is looked for, so they cannot
        // be taken for it.
        if (words.empty()) continue;
        if (system_line) {
            system_line = false;  // the first line names the system
            continue;
        }
        if (words.size() < 2) continue;
        // From "#C:\NEWS NEWS 1:2/3" comes the pass-through area NEWS; the nodes are not kept.
        add_area(list, words[1], {}, words[0][0] == '#' || words[0][0] == '!', line.number);
    }
    return list;
}

namespace {

// The words of a tosser's line: a word in double quotes is one word without them, and a "#"
// that starts a word starts a comment.
std::vector<std::string> tosser_words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(" \t", at)) != std::string_view::npos) {
        if (line[at] == '#') break;
        if (line[at] == '"') {
            const std::size_t close = line.find('"', at + 1);
            // A quote that is never closed takes the rest of the line as its word.
            const std::size_t end = close == std::string_view::npos ? line.size() : close;
            words.emplace_back(line.substr(at + 1, end - at - 1));
            at = end == line.size() ? end : end + 1;
            continue;
        }
        std::size_t end = line.find_first_of(" \t", at);
        if (end == std::string_view::npos) end = line.size();
        words.emplace_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

AreaList parse_tosser_list(std::string_view text) {
    AreaList list;
    list.form = AreaListForm::kTosser;
    for (const Line& line : lines_of(text)) {
        // The line is not cut by without_comment(), which would end a quoted description such as
        // "Talk #1" at its "#".
        const std::vector<std::string> words = tosser_words(line.text);
        if (words.size() < 2 || lower(words[0]) != "echoarea") continue;
        std::string description;
        // Options start after the keyword, tag and path. A "-d" that ends the line has no value
        // and is ignored, and of several the last one counts.
        for (std::size_t k = 3; k + 1 < words.size(); ++k) {
            if (lower(words[k]) == "-d") description = words[k + 1];
        }
        const bool passthrough = words.size() >= 3 && lower(words[2]) == "passthrough";
        add_area(list, words[1], description, passthrough, line.number);
    }
    return list;
}

}  // namespace stats
