// The usage counter's run driver.
#include "talwick/run.h"

#include <cerrno>

#include "common/commit.h"
#include "common/diagnostics.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/signals.h"
#include "common/text.h"
#include "talwick/areas.h"
#include "talwick/convertdate.h"
#include "talwick/datafile.h"
#include "talwick/lines.h"
#include "talwick/output.h"
#include "talwick/scan.h"
#include "talwick/settings.h"

namespace talwick {
namespace {

// Why the log named by the first parameter could not be opened. The first parameter is always
// the log, so a switch there ("--help") is a name that names nothing.
std::string log_not_opened(const std::string& log_path, int errno_value) {
    std::string line =
        "cannot open the log file " + log_path + ": " + board::reason_text(errno_value);
    if (errno_value == ENOENT && !log_path.empty() && log_path[0] == '-') {
        line += " (the first parameter is the log file; talwick alone shows the help screen)";
    }
    return line;
}

// Carries one run from the command line to the committed files. run_steps shows the banner, opens
// the log, locks the data file, its backup and the report, loads the old counts into the table,
// lets the scan add the log's entries and has OUTP write the results. Locking and recovery have to
// come before loading, and the commit comes after everything that may fail. The outer run turns
// I/O errors and an overfull data file into a message and an exit code.
void banner(board::Console& console, const board::LocalTime& now) {
    console.write_line();
    console.write_line(board::long_date_text(now));
    console.write_line(std::string("   TALWICK ") + VERSION + " by Aldo Quern, " + VERSIONDATE);
    console.write_line();
    console.write_line("Send comments, questions, or un-mitigated praise to the author at");
    console.write_line("FidoNet 1:9999/412 (Quern's Hollow BBS) or by voice at (555) 555-0142");
}

int run_steps(const std::vector<std::string>& parameters, board::Console& console,
              const board::Clock& clock) {
    console.OFFCURSOR();
    const board::LocalTime now = clock.now();
    const RunDate today{static_cast<std::uint16_t>(now.year), static_cast<std::uint16_t>(now.month)};
    console.clear_screen();
    if (today.CURRENTYEAR == 1980) {
        console.write_line("System date is in 1980, run results may be strange!!!");
    }
    banner(console, now);

    if (parameters.empty()) {
        INSTRUCTIONS(console);
        console.ONCURSOR();
        return kExitOk;
    }

    board::InFile LOGFILE;
    std::string log_path;
    std::string why_not;  // for standard error, when the log cannot be opened
    try {
        log_path = board::resolve_name(parameters[0], "LOGFILE");
        if (!LOGFILE.try_open(log_path, "LOGFILE")) why_not = log_not_opened(log_path, errno);
    } catch (const board::IoError& error) {
        why_not = board::error_detail(error);  // a log that cannot be looked up cannot be opened
    }
    if (!why_not.empty()) {
        return board::end_run(console, "Log file not found", kExitLogNotFound, why_not);
    }

    Settings settings;
    READPARAMS(parameters, settings);
    const std::string data_path =
        board::resolve_name(settings.ECHODATABASE, settings.data_given, "lookup");
    const std::string backup_path =
        board::resolve_name(settings.ECHODATABACKUP, settings.data_given, "lookup");
    const std::string report_path =
        board::resolve_name(settings.ECHORPTFILENAME, settings.report_given, "lookup");

    // The data file, its backup and the report belong to this run alone until it ends.
    board::FileSet files(data_path, "commit");
    files.also(backup_path);
    files.also(report_path);
    files.lock([&](const std::string& file) {
        console.write_line(board::waiting_line(file));
        console.flush();
    });
    for (const std::string& line : board::recovery_lines(files.recover(), data_path)) {
        console.write_line(line);
    }

    LogScan scan(LOGFILE, kInputLineMax);

    AreaTable table;
    const bool loaded = NEWTYPE(data_path)
                            ? LOADNEWSTATS(data_path, settings, table, console)
                            : LOADSTATS(data_path, settings, today, table, console);

    if (!settings.QUIET) {
        console.GOTOXY(1, 10);
        console.write_line("Log file is " + parameters[0]);
        console.GOTOXY(15, 12);
        console.write("Processing log file ");
        console.flush();
    }

    const LineContext context{settings.SYSOPNAME, today, console};
    scan.run(table, context);
    console.finish_counter();
    console.write_line();
    LOGFILE.close();

    const std::vector<NEWREC> sorted = sorted_areas(table);
    // The data file and the report are a few KiB at most (255 areas).
    constexpr std::size_t kOutputBuffer = 64 * 1024;
    board::ReplacementFile data_file(kOutputBuffer);
    board::ReplacementFile report_file(kOutputBuffer);
    OUTP(sorted, settings, data_path, report_path, data_file, report_file, clock, console);

    // The old data file becomes the backup and the new files take their names together. All
    // that can fail is done first, the screen included: after the commit nothing may.
    if (loaded) backup_check(backup_path, {data_path, report_path});
    files.replace(data_file);
    files.replace(report_file);
    if (loaded) files.back_up(data_path, backup_path);
    console.flush();
    files.commit();
    files.unlock();

    board::end_run_quietly(console);
    return kExitOk;
}

}  // namespace

int run(const std::vector<std::string>& parameters, board::Console& console,
        const board::Clock& clock) {
    try {
        return run_steps(parameters, console, clock);
    } catch (const board::IoError& error) {
        return board::end_run(console, board::runtime_error_line(error), error.code,
                              board::error_detail(error));
    } catch (const board::ChangedMeanwhile& changed) {
        const std::string line = board::changed_meanwhile_line(changed.file, "talwick");
        return board::end_run(console, line, kExitChangedMeanwhile, line);
    } catch (const TooManyAreas& error) {
        return board::end_run(
            console, "Data file " + error.file + " holds more than 255 areas; nothing changed.",
            kExitTooManyAreas,
            "cannot load the data file " + error.file +
                ": it holds more than the 255 areas the table has room for");
    }
}

}  // namespace talwick
