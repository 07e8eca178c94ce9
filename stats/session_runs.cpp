// Numbering the sessions of one start within a log.
#include "stats/session_runs.h"

#include <algorithm>
#include <optional>

namespace stats {
namespace {

// A start in one word: caller (31 bits), day (16 bits), time + 1 (17 bits); none for a caller
// id too large for it.
std::optional<std::uint64_t> packed(std::int64_t caller, std::uint16_t day, int time) {
    // The limits keep each field inside its own bits, so two different starts cannot pack into the
    // same key. Time -1 is let through and becomes 0 after the + 1; 86399 becomes 86400, which
    // still fits in 17 bits.
    if (caller < 0 || caller >= (std::int64_t{1} << 31) || time < -1 || time >= 86400) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(caller) << 33 | std::uint64_t{day} << 17 |
           static_cast<std::uint64_t>(time + 1);
}

}  // namespace

SessionRuns::SessionRuns(Database& db, std::size_t capacity) : db_(db) {
    capacity_ = 4;
    while (capacity_ < capacity) capacity_ <<= 1;
    resize(std::min(capacity_, kFirstSize));
}

// An empty table of `size` slots (a power of two).
void SessionRuns::resize(std::size_t size) {
    slots_.assign(size, Slot{});
    shift_ = 64;
    for (std::size_t s = size; s > 1; s >>= 1) --shift_;
    used_ = 0;
}

// Twice the slots, every count moved over.
void SessionRuns::grow() {
    std::vector<Slot> old = std::move(slots_);
    resize(old.size() * 2);
    for (const Slot& slot : old) {
        if (slot.runs == 0) continue;
        slots_[free_or_held(slot.key)] = slot;
        ++used_;
    }
}

// The slot holding `key`, else the free one where it goes.
std::size_t SessionRuns::free_or_held(std::uint64_t key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = slot_of(key);
    while (slots_[at].runs != 0 && slots_[at].key != key) at = (at + 1) & mask;
    return at;
}

// The two statements are finalized here, so the Database must outlive this object.
SessionRuns::~SessionRuns() = default;

std::size_t SessionRuns::slot_of(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
}

std::int64_t SessionRuns::next(std::int64_t caller, std::uint16_t day, int time) {
    const std::optional<std::uint64_t> key = packed(caller, day, time);
    if (!key) {
        // Kept in the TEMP table only.
        make_table();
        const std::int64_t runs = spilled_runs(caller, day, time);
        store(caller, day, time, runs + 1);
        return runs;
    }
    std::size_t at = free_or_held(*key);
    if (slots_[at].runs != 0) return slots_[at].runs++;
    const std::int64_t runs = spilled_ ? spilled_runs(caller, day, time) : 0;
    if (used_ == slots_.size() / 4 * 3) {
        if (slots_.size() < capacity_) {
            grow();
        } else {
            spill();
        }
        at = free_or_held(*key);
    }
    slots_[at].key = *key;
    slots_[at].runs = static_cast<std::uint32_t>(runs + 1);
    ++used_;
    return runs;
}

void SessionRuns::restart() {
    if (used_ != 0) std::fill(slots_.begin(), slots_.end(), Slot{});
    used_ = 0;
    if (table_) db_.exec("DELETE FROM temp.session_runs");
    spilled_ = false;
}

// Needs make_table() first. The reset matters because SQLite refuses new bindings on a statement
// that was stepped and not reset.
std::int64_t SessionRuns::spilled_runs(std::int64_t caller, std::uint16_t day, int time) {
    select_->bind(1, caller).bind(2, day).bind(3, time);
    const std::int64_t runs = select_->step() ? select_->integer(0) : 0;
    select_->reset();
    return runs;
}

void SessionRuns::store(std::int64_t caller, std::uint16_t day, int time, std::int64_t runs) {
    upsert_->bind(1, caller).bind(2, day).bind(3, time).bind(4, runs);
    upsert_->step();
    upsert_->reset();
}

// Every count in memory to the TEMP table (where the memory's count is the newer one), and the
// table in memory empty.
void SessionRuns::spill() {
    make_table();
    for (Slot& slot : slots_) {
        if (slot.runs == 0) continue;
        // Undoes packed(): the cast to 16 bits drops the caller's bits above the day, and the - 1
        // brings back a time of -1.
        const auto caller = static_cast<std::int64_t>(slot.key >> 33);
        const auto day = static_cast<std::uint16_t>(slot.key >> 17);
        const int time = static_cast<int>(slot.key & 0x1FFFF) - 1;
        store(caller, day, time, slot.runs);
        slot = Slot{};
    }
    used_ = 0;
    spilled_ = true;
}

void SessionRuns::make_table() {
    if (table_) return;
    db_.exec(
        "CREATE TEMP TABLE IF NOT EXISTS session_runs(caller INTEGER NOT NULL,"
        " day INTEGER NOT NULL, time INTEGER NOT NULL, runs INTEGER NOT NULL,"
        " PRIMARY KEY(caller, day, time)) WITHOUT ROWID");
    // Prepared only after the CREATE, since SQLite looks up the table's name while preparing.
    select_ = std::make_unique<Statement>(
        db_, "SELECT runs FROM temp.session_runs WHERE caller = ? AND day = ? AND time = ?");
    upsert_ = std::make_unique<Statement>(
        db_,
        "INSERT INTO temp.session_runs(caller, day, time, runs) VALUES(?, ?, ?, ?)"
        " ON CONFLICT(caller, day, time) DO UPDATE SET runs = excluded.runs");
    table_ = true;
}

}  // namespace stats
