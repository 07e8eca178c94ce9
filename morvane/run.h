// The resetter's run: banner, settings, and one pass over the user file that writes every
// caller's record anew with the last areas reset, keeping the old file as the backup.
// Returns the exit code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/console.h"
#include "common/files.h"

namespace morvane {

inline constexpr const char* VERSION = "Ver 1.35";
inline constexpr const char* VERSIONDATE = "August 12, 1991";

// Exit codes; an I/O error stop exits with its DOS error number instead.
inline constexpr int kExitOk = 0;            // normal end
inline constexpr int kExitHelp = 1;          // the help screen was shown
inline constexpr int kExitBackupFailed = 6;  // old backup not erased, or no new user file
inline constexpr int kExitOtherLayout = 8;   // the user file holds records of another length
inline constexpr int kExitChangedMeanwhile = 9;  // another program changed a file; nothing changed

// Records processed in test mode; the rest are copied unchanged.
inline constexpr std::int64_t kTestModeRecords = 26;

// The backup's name: in the name's last part (after the last "\" or "/"), everything up to and
// including the first ".", then "BAK"; a last part without "." becomes "BAK". At most 64
// characters. "\MAX\USER.BBS" gives "\MAX\USER.BAK".
std::string backup_name(std::string_view USERBBSNAME);

// `parameters` are the command line's parameters without the program name.
int run(const std::vector<std::string>& parameters, board::Console& console,
        const board::Clock& clock);
// The same with the new user file written through a buffer of `write_buffer` bytes (the file's
// content does not depend on it).
int run(const std::vector<std::string>& parameters, board::Console& console,
        const board::Clock& clock, std::size_t write_buffer);

}  // namespace morvane
