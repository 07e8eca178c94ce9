// Which of a log's sessions of one start (caller, date and time of the session-start line) a
// session is: 0 for the first, 1 for the next, and so on. A log that holds a stretch twice, or
// whose lines all carry one time, gives the same session again; the number keeps its entries
// apart in the history, and the same log read again numbers them the same way.
//
// The starts seen are counted in a table that grows with them up to a fixed size (a month's
// starts take a small part of it, which stays in the processor's cache); when that fills, its
// counts go to a TEMP table of the connection and it starts empty, so the memory stays the same
// however many sessions a log holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "stats/sqlite.h"

namespace stats {

class SessionRuns {
  public:
    static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 16;

    // `capacity`: the most slots of the table in memory (made a power of two). One at a time on a
    // connection (the TEMP table is the connection's).
    explicit SessionRuns(Database& db, std::size_t capacity = kDefaultCapacity);
    ~SessionRuns();
    SessionRuns(const SessionRuns&) = delete;
    SessionRuns& operator=(const SessionRuns&) = delete;

    // The number of the sessions of this start seen before in this log; this one is counted.
    std::int64_t next(std::int64_t caller, std::uint16_t day, int time);

    // Forgets every start: the next log is numbered on its own.
    void restart();

    // True once the table in memory has filled and gone to the TEMP table.
    bool spilled() const { return spilled_; }

  private:
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t runs = 0;  // 0: the slot is free
    };
    static constexpr std::size_t kFirstSize = 1024;
    std::size_t slot_of(std::uint64_t key) const;
    std::size_t free_or_held(std::uint64_t key) const;
    void resize(std::size_t size);
    void grow();
    std::int64_t spilled_runs(std::int64_t caller, std::uint16_t day, int time);
    void store(std::int64_t caller, std::uint16_t day, int time, std::int64_t runs);
    void spill();
    void make_table();

    Database& db_;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;  // the most slots
    int shift_ = 0;
    bool spilled_ = false;
    bool table_ = false;  // the TEMP table exists
    std::unique_ptr<Statement> select_;
    std::unique_ptr<Statement> upsert_;
};

}  // namespace stats
