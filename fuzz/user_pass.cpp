// Fuzz target: the user file pass on arbitrary record bytes and switches.
//
// Input: five choice bytes (switches -D -T -Q -F -L and the size of the buffer the new user file is
// written through, the -A and -F values, today's date), then the user file's bytes. The whole run
// is made in a directory of its own. A file whose first record has a length byte (offset 161) other
// than 0 and 9 ends with exit code 8, one line naming the byte, and changes nothing. An empty file
// ends with 0 and is left as it is, with no backup made. Any other file of whole records ends with
// exit code 0: the new user file is as long as the old one, the backup holds the old one, no byte
// outside MSG (offset 136, 2 bytes) and FILES (offset 172, 2 bytes) differs, MSG differs only where
// it now holds the reset area and FILES only in those records and with -F, nothing after the 26th
// record differs in test mode, the new file is exactly what the reset rules give (with -D for the
// callers last on today or yesterday, the day with a blank or a zero in front of a one-digit day),
// and the summary counts the records whose MSG changed. A file that ends in a part record ends with
// error 100 and changes nothing. Every run closes every file it opened.
//
// The files are kept in memory, in a file system that stands in for the host's (the programs
// make every file call through one seam): a run makes no system call for its files, which were
// three quarters of its system calls and a third of its time.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/diagnostics.h"
#include "common/text.h"
#include "fuzz/support.h"
#include "morvane/datetext.h"
#include "morvane/run.h"

namespace {

constexpr std::size_t kRecord = 180;
constexpr std::size_t kMsg = 136;
constexpr std::size_t kFiles = 172;

// The files a run may leave: every run is checked to leave no other.
const char* const kLeft[] = {"USER.BBS", "USER.BAK", "BOARD.LOG"};

memfs::MemoryFileSystem& files() { return fuzz::memory_files(); }

// The current directory as a run starts: the user file alone.
void start_dir(std::string_view users) {
    for (const std::string& name : files().names()) {
        if (name != "USER.BBS") files().remove(name);
    }
    files().put("USER.BBS", users);
}

// The whole content of `name`, empty when there is no such file.
std::string content(const char* name, bool* exists = nullptr) {
    std::string bytes;
    const bool found = files().get(name, bytes);
    if (exists) *exists = found;
    return bytes;
}

// The area text a switch value gives, stored swapped in the record.
std::string stored(const std::string& area) { return std::string{area[1], area[0]}; }

// A last-call text of the day `date` (" 5 Aug 91" or "12 Aug 91"): the text itself, or for a
// one-digit day the same text with "0" for its blank.
bool on_day(std::string_view last_call, const std::string& date) {
    if (last_call == date) return true;
    std::string zero_padded = date;
    if (zero_padded[0] != ' ') return false;
    zero_padded[0] = '0';
    return last_call == zero_padded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Choices choices(data, size);
    const std::uint8_t flags = choices.byte();
    const std::uint8_t msg_choice = choices.byte();
    const std::uint8_t files_choice = choices.byte();
    const std::uint8_t year_choice = choices.byte();
    const std::uint8_t day_choice = choices.byte();
    const std::string users(choices.rest());

    const bool incremental = flags & 1, test_mode = flags & 2, quiet = flags & 4;
    const bool file_area = flags & 8, write_log = flags & 16;
    // A buffer that takes the whole file, as the program's does, or one that the records fill
    // in every way: some written in pieces, some straight through. A small buffer also spares
    // each input the pages of the program's large one.
    static constexpr std::size_t kBuffers[] = {8192, 4096, 1, kRecord - 1, kRecord, kRecord + 1,
                                               2 * kRecord, 1000};
    const std::size_t write_buffer = kBuffers[flags >> 5];
    // Values 0 to 99, and now and then one that is no number (it gives area 00).
    const std::string msg_value =
        msg_choice >= 200 ? "x" + std::to_string(msg_choice) : std::to_string(msg_choice % 100);
    const std::string files_value = files_choice >= 200 ? "" : std::to_string(files_choice % 100);
    const std::string msg_area = msg_choice >= 200 ? "00" : morvane::LFNUMSTR(msg_choice % 100, 2);
    const std::string files_area =
        files_choice >= 200 ? "00" : morvane::LFNUMSTR(files_choice % 100, 2);

    std::vector<std::string> parameters{"-A" + msg_value};
    if (incremental) parameters.push_back("-D");
    if (test_mode) parameters.push_back("-T");
    if (quiet) parameters.push_back("-Q");
    if (file_area) parameters.push_back("-F" + files_value);
    if (write_log) parameters.push_back("-LBOARD.LOG");

    fuzz::FixedClock clock;
    clock.when = board::LocalTime{
        1980 + year_choice % 100, 1 + (day_choice >> 5) % 12, 1 + day_choice % 28, 0, 23, 41, 7};

    start_dir(users);
    fuzz::StringSink sink;
    int code;
    std::string errors;  // the lines for standard error, kept from the fuzzer's own output
    {
        const board::DiagnosticCapture for_standard_error;
        board::Console console(sink, false, clock);
        code = morvane::run(parameters, console, clock, write_buffer);
        errors = for_standard_error.lines();
    }
    // How a run ended, for a finding.
    auto ended = [&] { return std::to_string(code) + ": " + errors; };

    fuzz::check(files().open_files() == 0, "a file was left open");
    for (const std::string& name : files().names()) {
        fuzz::check(std::find(std::begin(kLeft), std::end(kLeft), name) != std::end(kLeft),
                    "a file was left behind", name);
    }
    bool have_backup = false;
    const std::string now_users = content("USER.BBS");
    const std::string backup = content("USER.BAK", &have_backup);
    const std::string log = content("BOARD.LOG");
    std::size_t log_lines = 0;
    for (std::size_t at = log.find("\r\n"); at != std::string::npos;
         at = log.find("\r\n", at + 2)) {
        ++log_lines;
    }
    fuzz::check(log.empty() || (log.size() >= 2 && log.compare(log.size() - 2, 2, "\r\n") == 0),
                "the log ends in a part line");

    if (users.size() >= kRecord && users[161] != 0 && users[161] != 9) {
        const std::string line =
            "USER.BBS is not a user file of 180-byte records (record length byte " +
            std::to_string(static_cast<std::uint8_t>(users[161])) + "); nothing changed.\n";
        fuzz::check(code == 8, "another record length did not stop the run with 8",
                    std::to_string(code));
        fuzz::check(sink.text.size() >= line.size() &&
                        sink.text.compare(sink.text.size() - line.size(), line.size(), line) == 0,
                    "the line of another record length", line);
        fuzz::check(now_users == users, "a refused user file changed");
        fuzz::check(!have_backup, "a refused user file made a backup");
        fuzz::check(log_lines == (write_log ? 1u : 0u), "log lines of a refused user file");
        return 0;
    }
    if (users.empty()) {
        if (code != 0) fuzz::fail("an empty user file did not end with 0", ended());
        fuzz::check(now_users.empty(), "an empty user file changed");
        fuzz::check(!have_backup, "an empty user file made a backup");
        fuzz::check(log_lines == (write_log ? 2u : 0u), "log lines of an empty user file");
        fuzz::check(sink.text.find("Changed   0 of    0 users.\n") != std::string::npos,
                    "summary of an empty user file");
        return 0;
    }
    if (users.size() % kRecord != 0) {
        fuzz::check(code == 100, "a part record did not stop the run with 100");
        fuzz::check(now_users == users, "a stopped run changed the user file");
        fuzz::check(!have_backup, "a stopped run made a backup");
        fuzz::check(log_lines == (write_log ? 1u : 0u), "log lines of a stopped run");
        return 0;
    }
    if (code != 0) fuzz::fail("a file of whole records did not end with 0", ended());
    fuzz::check(have_backup && backup == users, "the backup is not the old user file");
    fuzz::check(now_users.size() == users.size(), "the new user file has another length");
    fuzz::check(log_lines == (write_log ? 2u : 0u), "log lines of a complete run");

    const std::string msg_stored = stored(msg_area);
    const std::string files_stored = stored(files_area);
    std::int64_t changed = 0;
    const std::size_t records = users.size() / kRecord;
    for (std::size_t r = 0; r < records; ++r) {
        const std::string_view before(users.data() + r * kRecord, kRecord);
        const std::string_view after(now_users.data() + r * kRecord, kRecord);
        // The bytes before MSG, between MSG and FILES, and after FILES, each run compared whole.
        static constexpr std::size_t kKept[][2] = {
            {0, kMsg}, {kMsg + 2, kFiles}, {kFiles + 2, kRecord}};
        for (const auto& [from, to] : kKept) {
            if (before.substr(from, to - from) == after.substr(from, to - from)) continue;
            std::size_t i = from;
            while (before[i] == after[i]) ++i;
            fuzz::fail("a byte outside MSG and FILES changed",
                       std::to_string(r) + ":" + std::to_string(i));
        }
        const bool msg_changed = before.substr(kMsg, 2) != after.substr(kMsg, 2);
        const bool files_changed = before.substr(kFiles, 2) != after.substr(kFiles, 2);
        if (test_mode && r >= 26) {
            fuzz::check(!msg_changed && !files_changed,
                        "a record after the 26th changed in test mode");
        }
        if (msg_changed) {
            ++changed;
            fuzz::check(after.substr(kMsg, 2) == msg_stored, "MSG changed to another area");
            if (file_area) {
                fuzz::check(after.substr(kFiles, 2) == files_stored, "FILES not reset with MSG");
            }
        } else {
            fuzz::check(!files_changed, "FILES changed where MSG did not");
        }
        if (files_changed) {
            fuzz::check(file_area, "FILES changed without -F");
            fuzz::check(after.substr(kFiles, 2) == files_stored, "FILES changed to another area");
        }
        if (!incremental && !(test_mode && r >= 26)) {
            fuzz::check(after.substr(kMsg, 2) == msg_stored, "a processed record kept its area");
        }
    }
    // Exactly the records the rules pick, and nothing else, were reset.
    const morvane::DateTexts dates = morvane::date_texts(clock.when);
    std::string expected = users;
    for (std::size_t r = 0; r < records && !(test_mode && r >= 26); ++r) {
        char* record = expected.data() + r * kRecord;
        const std::string_view last_call(record + 142, 9);
        if (incremental && !on_day(last_call, dates.TODAY) && !on_day(last_call, dates.YESTERDAY)) {
            continue;
        }
        if (std::string_view(record + kMsg, 2) == msg_stored) continue;
        record[kMsg] = msg_stored[0];
        record[kMsg + 1] = msg_stored[1];
        if (file_area) {
            record[kFiles] = files_stored[0];
            record[kFiles + 1] = files_stored[1];
        }
    }
    fuzz::check(now_users == expected, "the new user file differs from the rules' result");

    const std::string summary = "Changed" + board::right_aligned(changed, 4) + " of " +
                                board::right_aligned(static_cast<std::int64_t>(records), 4) +
                                " users.\n";
    fuzz::check(sink.text.find(summary) != std::string::npos, "summary line", summary);
    return 0;
}
