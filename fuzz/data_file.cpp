// Fuzz target: the data file loaders of both layouts on arbitrary bytes.
//
// Input: one choice byte (bit 0 keeps the loaded run counts as -M does, bit 1 is quiet mode,
// bit 2 hands the file to the other layout's loader than the one NEWTYPE names, the high bits
// pick today's month), then the file's bytes. A load either stops cleanly (TooManyAreas for more
// than 255 whole area records, else error 100 for a part record, exactly when the file's length
// says so, with no "Loaded" line) or fills the table, shows "Loaded" with its count and gives a
// table that, written back in the current layout, loads again to the same table.
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/text.h"
#include "fuzz/support.h"
#include "talwick/areas.h"
#include "talwick/datafile.h"
#include "talwick/settings.h"

namespace {

// What the file's length says a loader must do: load so many areas, or stop.
enum class Outcome { kLoads, kShortRead, kTooMany };

Outcome expected_outcome(std::size_t size, bool current, std::size_t& areas) {
    const std::size_t record = current ? talwick::kNewRecLength : talwick::kStatRecLength;
    if (current) {
        if (size < talwick::kNewRecLength) return Outcome::kShortRead;
        size -= talwick::kNewRecLength;  // the header
    }
    // More whole area records than the table has slots; 255 and a part record is a short read.
    if (size / record > static_cast<std::size_t>(talwick::kSlots)) return Outcome::kTooMany;
    if (size % record != 0) return Outcome::kShortRead;
    areas = size / record;
    return Outcome::kLoads;
}

void check_filled(const talwick::AreaTable& table, std::size_t areas) {
    fuzz::check(table.used == static_cast<int>(areas), "used differs from the areas loaded");
    for (int k = 1; k <= talwick::kSlots; ++k) {
        const talwick::NEWREC& area = table.slot(k);
        if (k <= table.used) {
            fuzz::check(area.AREANAME.size() == talwick::kAreaNameLength,
                        "loaded name not 13 characters");
            fuzz::check(board::UPPER(area.AREANAME) == area.AREANAME, "loaded name not upper case");
        } else {
            fuzz::check(area == talwick::NEWREC{}, "slot after the loaded ones not clear");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Choices choices(data, size);
    const std::uint8_t flags = choices.byte();
    const std::string_view bytes = choices.rest();

    talwick::Settings settings;
    settings.KEEPCOUNTS = (flags & 1) != 0;
    settings.QUIET = (flags & 2) != 0;
    const bool other_loader = (flags & 4) != 0;
    const talwick::RunDate today{2026, static_cast<std::uint16_t>(1 + (flags >> 3) % 12)};

    // Both files in memory.
    const std::string path = "TALWICK.DAT", again_path = "AGAIN.DAT";
    fuzz::memory_files().put(path, bytes);

    fuzz::StringSink sink;
    fuzz::FixedClock clock;
    board::Console console(sink, false, clock);
    talwick::AreaTable table;

    bool current = true;
    try {
        current = talwick::NEWTYPE(path);
    } catch (const board::IoError& error) {
        fuzz::fail("NEWTYPE stopped on a readable file", board::runtime_error_line(error));
    }
    if (other_loader) current = !current;
    std::size_t areas = 0;
    const Outcome expected = expected_outcome(bytes.size(), current, areas);

    Outcome got = Outcome::kLoads;
    try {
        const bool loaded = current ? talwick::LOADNEWSTATS(path, settings, table, console)
                                    : talwick::LOADSTATS(path, settings, today, table, console);
        fuzz::check(loaded, "an existing data file was not read to its end");
    } catch (const board::IoError& error) {
        fuzz::check(error.code == board::dos::kShortRead, "load stopped with another number",
                    board::runtime_error_line(error));
        got = Outcome::kShortRead;
    } catch (const talwick::TooManyAreas&) {
        got = Outcome::kTooMany;
    }
    if (got != expected) {
        fuzz::fail("the load did not end as the file's length says",
                   "expected " + std::to_string(static_cast<int>(expected)) + ", got " +
                       std::to_string(static_cast<int>(got)) + ", layout " +
                       (current ? "current" : "older") + ", " + std::to_string(table.used) +
                       " areas");
    }
    console.flush();
    if (got != Outcome::kLoads) {
        fuzz::check(sink.text.empty(), "a stopped load showed a line", sink.text);
        return 0;
    }
    const std::string loaded_line =
        settings.QUIET
            ? ""
            : "Loaded" + board::right_aligned(static_cast<std::int64_t>(areas), 3) + " areas\n";
    fuzz::check(sink.text == loaded_line, "Loaded line", sink.text);
    check_filled(table, areas);
    if (!settings.KEEPCOUNTS || !current) {
        for (int k = 1; k <= table.used; ++k) {
            fuzz::check(table.slot(k).NEWCOUNT == 0, "run count kept without -M");
        }
    }

    // Written back in the current layout, the table loads again to the same table.
    std::string written(talwick::kNewRecLength * (1 + static_cast<std::size_t>(table.used)), '\0');
    auto* out = reinterpret_cast<std::uint8_t*>(written.data());
    talwick::encode_newrec(talwick::first_record(), out);
    for (int k = 1; k <= table.used; ++k) {
        talwick::encode_newrec(table.slot(k),
                               out + talwick::kNewRecLength * static_cast<std::size_t>(k));
    }
    fuzz::memory_files().put(again_path, written);
    talwick::Settings keep;
    keep.KEEPCOUNTS = true;
    keep.QUIET = true;
    talwick::AreaTable again;
    try {
        fuzz::check(talwick::NEWTYPE(again_path), "a written file is not of the current layout");
        fuzz::check(talwick::LOADNEWSTATS(again_path, keep, again, console),
                    "a written file was not loaded");
    } catch (const board::IoError& error) {
        fuzz::fail("a written file does not load", board::runtime_error_line(error));
    } catch (const talwick::TooManyAreas&) {
        fuzz::fail("a written file holds too many areas");
    }
    fuzz::check(again.used == table.used, "reloaded table has another size");
    for (int k = 1; k <= talwick::kSlots; ++k) {
        if (!(again.slot(k) == table.slot(k)))
            fuzz::fail("reloaded slot differs", std::to_string(k));
    }
    return 0;
}
