// The names of the files the programs make beside a sysop's file on the way to a commit, and
// the one place that makes them.
//
// A temporary beside NAME is ".NAME.~board-temporary~" followed by six letters or digits and a
// role letter: 'n' for a new file that is to take NAME's place, 'k' for a link that keeps
// NAME's current file until the commit is over. Nobody names a file of their own that way, so
// recovery can remove what an interrupted run left without touching a sysop's file; it also
// checks that the file is a regular one belonging to the user running the program.
#pragma once

#include <string>
#include <string_view>

namespace board {

enum class TempRole : char { kNew = 'n', kKept = 'k' };

// The fixed part of every temporary name beside `base`: ".BASE.~board-temporary~".
std::string temp_prefix(std::string_view base);

// True when `entry` (a directory entry) is a temporary beside `base`; `role` gets its role.
bool is_temp_of(std::string_view entry, std::string_view base, TempRole* role = nullptr);

// A new, empty file (mode 0600, opened for writing) under a temporary name beside `target`;
// `made` gets its name. The open never follows a link and never waits; -1 with errno set when
// no file could be made.
int make_temp(const std::string& target, TempRole role, std::string& made);

// A new hard link to `file` under a temporary name beside `beside`; false with errno set.
bool link_temp(const std::string& file, const std::string& beside, TempRole role,
               std::string& made);

}  // namespace board
