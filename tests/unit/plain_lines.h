// The lines of a text spelled out plainly, to check the fast readers against: CR, CR LF or LF end
// a line, Ctrl-Z ends the text, a line keeps its first `max_line` characters.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> plain_lines(const std::string& bytes, std::size_t max_line = 128) {
    std::vector<std::string> lines;
    std::string current;
    bool open = false;
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != 26; ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(current.substr(0, max_line));
            current.clear();
            open = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            current += c;
            open = true;
        }
    }
    if (open) lines.push_back(current.substr(0, max_line));
    return lines;
}
