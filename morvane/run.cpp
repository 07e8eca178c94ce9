// The resetter's run driver and user file pass.
//
// The user file is never touched until the new one is complete: the pass reads the user file
// and writes the new records under a temporary name in the same directory; only when every
// record is written and the file closed does the commit (commit.h) put the new file under the
// user file's name and the old one under the backup name, in place of the old backup.
#include "morvane/run.h"

#include "common/commit.h"
#include "common/diagnostics.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/signals.h"
#include "common/text.h"
#include "morvane/datetext.h"
#include "morvane/settings.h"
#include "morvane/user.h"

namespace morvane {
namespace {

constexpr std::size_t kNameMax = 64;
constexpr int kCountColumn = 33;
constexpr int kCountRow = 12;
constexpr int kCountWidth = 4;
constexpr int kFirstUserRow = 14;

void banner(board::Console& console, const std::string& TODAY) {
    console.write_line(std::string("   MORVANE ") + VERSION + " by Quellbrook Software " +
                       VERSIONDATE);
    console.write_line("Send comments and suggestions to Ned Quellbrook at FidoNet 1:9999/731");
    console.write_line();
    console.write_line(TODAY);
}

std::string start_line(const Settings& settings, const board::Clock& clock) {
    std::string line = "+ " + OPUSLOGTIME(clock) + " TLWK ";
    line += settings.DOFILEAREA ? "Reseting last message/file area visited - MORVANE "
                                : "Reseting last message area visited - MORVANE ";
    line += VERSION;
    return line;
}

std::string closing_line(const Settings& settings, std::int64_t CHANGECOUNT, std::int64_t USERCOUNT,
                         const board::Clock& clock) {
    return "# " + OPUSLOGTIME(clock) + " TLWK " + board::INT_TO_STR(CHANGECOUNT) +
           " Users out of " + board::INT_TO_STR(USERCOUNT) + " were changed" + " to Area " +
           settings.RESETMSGAREA;
}

std::string changed_line(std::int64_t CHANGECOUNT, std::int64_t USERCOUNT) {
    return "Changed" + board::right_aligned(CHANGECOUNT, 4) + " of " +
           board::right_aligned(USERCOUNT, 4) + " users.";
}

// An empty user file has no record to reset and is left as it is, and the backup is not
// touched: a user file emptied by a crash never takes the place of the last good backup.
int no_records(const Settings& settings, board::AppendFile& LOGFILE, board::Console& console,
               const board::Clock& clock) {
    console.GOTOXY(10, kCountRow);
    console.write("Processing user record ");
    console.flush();
    if (settings.WRITELOG) LOGFILE.write_line(closing_line(settings, 0, 0, clock));
    console.write_line();
    console.write_line(changed_line(0, 0));
    if (settings.WRITELOG) LOGFILE.close();
    console.ONCURSOR();
    console.flush();
    return kExitOk;
}

struct PassCounts {
    std::int64_t USERCOUNT = 0;
    std::int64_t CHANGECOUNT = 0;
};

// Copies every record of the user file into the new one, one at a time, resetting each record
// processed; in test mode the records after the 26th are copied as they are.
void pass(board::InFile& USERFILE, board::ReplacementFile& NEWUSERFILE, const Settings& settings,
          const std::string& YESTERDAY, const std::string& TODAY, PassCounts& counts,
          board::Console& console) {
    std::string line;
    // Each record is read into the record and written from it, so every byte the rules do not
    // set goes back as it was read, with no copy between.
    USR USERRECORD;
    std::uint8_t* const bytes = USERRECORD.bytes.data();
    while (!USERFILE.at_end()) {
        USERFILE.read_record(bytes, kUsrLength);
        ++counts.USERCOUNT;
        console.counter(kCountColumn, kCountRow, kCountWidth, counts.USERCOUNT);
        if (!settings.QUIET) {
            user_line(USERRECORD, counts.USERCOUNT, line);
            console.GOTOXY(1, kFirstUserRow + static_cast<int>(counts.USERCOUNT % 10));
            console.write_line(line);
        }
        if (settings.INCREMENTALOPTION) {
            CHECKBYDATE(USERRECORD, YESTERDAY, TODAY, settings, counts.CHANGECOUNT);
        } else {
            CHANGELASTREADAREA(USERRECORD, settings, counts.CHANGECOUNT);
        }
        NEWUSERFILE.write(bytes, kUsrLength);
        if (settings.TESTMODE && counts.USERCOUNT >= kTestModeRecords) {
            while (!USERFILE.at_end()) {
                ++counts.USERCOUNT;
                USERFILE.read_record(bytes, kUsrLength);
                NEWUSERFILE.write(bytes, kUsrLength);
            }
        }
    }
}

// Why the old backup may not be replaced (read-only, a directory, or the user file's own name),
// for standard error; empty when it may. "Existing backup not deleted!" follows, before anything
// has changed.
std::string backup_not_replaceable(const std::string& user_path, const std::string& backup_path) {
    if (!board::EXIST(backup_path)) return {};
    if (backup_path == user_path) {
        return "cannot replace " + backup_path +
               ": it is the user file itself, named as its backup";
    }
    try {
        board::check_erasable(backup_path, "backup", {user_path});
    } catch (const board::IoError& error) {
        return board::error_detail(error);
    }
    return {};
}

// Ends a run at the help screen: the cursor shown again below it.
int help_shown(board::Console& console) {
    try {
        console.ONCURSOR();
        console.flush();
    } catch (const board::IoError&) {
    }
    return kExitHelp;
}

int run_steps(const std::vector<std::string>& parameters, board::Console& console,
              const board::Clock& clock, std::size_t write_buffer) {
    console.clear_screen();
    console.OFFCURSOR();
    std::string YESTERDAY;
    std::string TODAY;
    SETDATE(YESTERDAY, TODAY, clock, console);
    banner(console, TODAY);

    PassCounts counts;
    Settings settings;
    board::AppendFile LOGFILE;
    READPARAMS(parameters, settings, LOGFILE, console);

    const std::string OLDBBSNAME = backup_name(settings.USERBBSNAME);
    const std::string user_path =
        board::resolve_name(settings.USERBBSNAME, settings.user_given, "lookup");
    const std::string backup_path = board::resolve_name(OLDBBSNAME, settings.user_given, "lookup");

    // The user file and its backup belong to this run alone until it ends.
    board::FileSet files(user_path, "commit");
    files.also(backup_path);
    files.lock([&](const std::string& file) {
        console.write_line(board::waiting_line(file));
        console.flush();
    });
    for (const std::string& line : board::recovery_lines(files.recover(), user_path)) {
        console.write_line(line);
    }

    // A log that is the user file itself would take the log lines into the records.
    if (settings.WRITELOG && LOGFILE.is_file(user_path)) {
        board::io_stop(board::dos::kAccessDenied, "log file/open",
                       "cannot append to " + user_path + ": it is the user file");
    }
    if (settings.WRITELOG) LOGFILE.write_line(start_line(settings, clock));

    board::InFile USERFILE;
    USERFILE.open(user_path, "user file", /*for_update=*/true);
    // The first record tells the file's layout before anything is written.
    USR first;
    const std::size_t seen = USERFILE.peek(first.bytes.data(), kUsrLength);
    if (seen == kUsrLength && !is_usr_layout(first.STRUCT_LEN())) {
        return board::end_run(console, other_layout_line(user_path, first.STRUCT_LEN()),
                              kExitOtherLayout,
                              "cannot reset the user file " + user_path +
                                  ": its records are not of 180 bytes (record length byte " +
                                  board::INT_TO_STR(first.STRUCT_LEN()) + ")");
    }
    if (seen == 0) {
        USERFILE.close();
        return no_records(settings, LOGFILE, console, clock);
    }
    board::ReplacementFile NEWUSERFILE(write_buffer);
    try {
        NEWUSERFILE.create(user_path, "new user file");
    } catch (const board::IoError& error) {
        return board::end_run(console, "New user file could not be opened", kExitBackupFailed,
                              board::error_detail(error));
    }

    console.GOTOXY(10, kCountRow);
    console.write("Processing user record ");
    console.flush();
    pass(USERFILE, NEWUSERFILE, settings, YESTERDAY, TODAY, counts, console);
    console.finish_counter();
    USERFILE.close();
    NEWUSERFILE.finish();

    const std::string backup_kept = backup_not_replaceable(user_path, backup_path);
    if (!backup_kept.empty()) {
        NEWUSERFILE.discard();
        return board::end_run(console, "Existing backup not deleted!", kExitBackupFailed,
                              backup_kept);
    }

    // The closing line goes into the commit record and is added to the log by the commit, so
    // it is in the log exactly when the new user file is in place, also when a later run
    // completes an interrupted commit. A signal waits for all of it.
    board::SignalBlock hold;
    files.replace(NEWUSERFILE);
    files.back_up(user_path, backup_path);
    const board::FileSet::LogLine closing{
        settings.WRITELOG ? LOGFILE.path() : std::string(),
        closing_line(settings, counts.CHANGECOUNT, counts.USERCOUNT, clock)};
    files.commit(
        [&] {
            console.write_line();
            console.write_line(changed_line(counts.CHANGECOUNT, counts.USERCOUNT));
            console.flush();
        },
        settings.WRITELOG ? &closing : nullptr);
    hold.keep();
    files.unlock();
    LOGFILE.close_quietly();

    board::end_run_quietly(console);
    return kExitOk;
}

}  // namespace

std::string backup_name(std::string_view USERBBSNAME) {
    const std::size_t last_separator = USERBBSNAME.find_last_of("\\/");
    const std::size_t name_start =
        last_separator == std::string_view::npos ? 0 : last_separator + 1;
    const std::size_t dot = USERBBSNAME.find('.', name_start);
    const std::size_t kept = dot == std::string_view::npos ? name_start : dot + 1;
    return board::fit(std::string(USERBBSNAME.substr(0, kept)) + "BAK", kNameMax);
}

int run(const std::vector<std::string>& parameters, board::Console& console,
        const board::Clock& clock) {
    return run(parameters, console, clock, board::ReplacementFile::kDefaultBuffer);
}

int run(const std::vector<std::string>& parameters, board::Console& console,
        const board::Clock& clock, std::size_t write_buffer) {
    try {
        return run_steps(parameters, console, clock, write_buffer);
    } catch (const HelpShown&) {
        return help_shown(console);
    } catch (const board::IoError& error) {
        return board::end_run(console, board::runtime_error_line(error), error.code,
                              board::error_detail(error));
    } catch (const board::ChangedMeanwhile& changed) {
        const std::string line = board::changed_meanwhile_line(changed.file, "morvane");
        return board::end_run(console, line, kExitChangedMeanwhile, line);
    }
}

}  // namespace morvane
