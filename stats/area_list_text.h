// The pieces the readers of the three area-list forms share: the file cut into lines (CR LF,
// LF or CR), comments cut, words split, and an area added to a list once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "stats/area_list.h"

namespace stats::area_text {

struct Line {
    std::size_t number = 0;  // from 1
    std::string_view text;
};

std::vector<Line> lines_of(std::string_view text);

// `line` up to the first of `comment_chars` that stands at its start or after a blank or tab.
std::string_view without_comment(std::string_view line, std::string_view comment_chars);

std::string_view trim(std::string_view text);

// The words of `line`, split at blanks and tabs.
std::vector<std::string_view> words_of(std::string_view line);

// A word a FidoNet area list starts an area line with: a drive ("C:"), a "\" anywhere, a
// leading "/", or a "#" or "!" in front (a pass-through area).
bool is_path(std::string_view word);

// Adds the area of `tag` unless the list has that tag already (in any case).
void add_area(AreaList& list, std::string_view tag, std::string_view description, bool passthrough,
              std::size_t line);

}  // namespace stats::area_text
