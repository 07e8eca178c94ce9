// The scan of the whole log. A log file of known size is read in windows at their offsets, each
// read and examined on a worker thread, and what they found is applied to the area table in file
// order on the calling thread; a log that can only be read in order (a pipe, a device) is read
// and examined in chunks on the calling thread. The result is that of examining the lines one by
// one; the memory used is fixed, whatever the size of the log.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/files.h"
#include "common/text_chunks.h"
#include "talwick/areas.h"
#include "talwick/lines.h"

namespace talwick {

class ScanThreads;

struct ScanOptions {
    std::size_t chunk_size = 128 * 1024;  // bytes of a window (or of a chunk read in order)
    int workers = -1;  // threads that read and examine windows; -1: by the processors; 0: none
    // Threads kept from one scan to the next (their number replaces `workers`); none: each
    // scan starts and ends threads of its own.
    ScanThreads* threads = nullptr;
};

// Worker threads for many scans in turn, for a program that reads log after log: starting and
// ending a scan's threads for each log costs more than reading a small one. Each scan given
// them runs its work on them and waits for them before it returns.
class ScanThreads {
public:
    // `workers` as ScanOptions has it; as many as can be had are started (with the guarded
    // signals held back, so a signal is always taken by the calling thread).
    explicit ScanThreads(int workers);
    ~ScanThreads();
    ScanThreads(const ScanThreads&) = delete;
    ScanThreads& operator=(const ScanThreads&) = delete;

    int count() const { return static_cast<int>(threads_.size()); }
    // Runs `task(k)` on thread k for k below `wanted` (at most count()); it must not throw.
    void start(std::size_t wanted, std::function<void(std::size_t)> task);
    // Waits until every task started has returned.
    void wait();

private:
    void run(std::size_t k);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void(std::size_t)> task_;
    std::size_t wanted_ = 0;
    std::size_t running_ = 0;       // threads that have not finished the work started
    std::uint64_t generation_ = 0;  // of the work started last
    bool stop_ = false;
};

// Work done on a log piece by piece: examine() on the worker threads (several at once), each
// window into a results object of its own, and apply() on the calling thread, in file order.
class WindowJob {
public:
    struct Results {
        virtual ~Results() = default;
        std::uint32_t lines = 0;  // the lines of the piece
        bool ended = false;       // a Ctrl-Z in it ended the log (or it was the last window)
    };
    virtual ~WindowJob() = default;
    // One of the results objects the pieces are examined into; all are made before the scan.
    virtual std::unique_ptr<Results> make_results(std::size_t chunk_size) const = 0;
    virtual void examine(const board::TextWindow& window, std::size_t max_line, Results& into) const = 0;
    virtual void examine(const board::TextChunk& chunk, std::size_t max_line, Results& into) const = 0;
    // `bytes` is how far into the log the piece reaches.
    virtual void apply(Results& results, std::int64_t lines_before, std::uint64_t bytes) = 0;
};

class LogScan {
public:
    // Reads the start of `file` now, so a failing read stops the run before anything else.
    LogScan(board::InFile& file, std::size_t max_line, ScanOptions options = {});
    ~LogScan();
    LogScan(const LogScan&) = delete;
    LogScan& operator=(const LogScan&) = delete;

    // Examines every line of the log and applies the results to `table`; returns the number of
    // lines. A read error stops it (and the run) with the I/O error stop once the lines before it
    // are applied.
    std::int64_t run(AreaTable& table, const LineContext& context);
    // The same for any work done window by window.
    std::int64_t run(WindowJob& job);

private:
    struct Pool;
    std::int64_t run_in_order(WindowJob& job);
    std::uint64_t window_end(std::uint64_t window) const;  // bytes of the log up to its end

    board::InFile& file_;
    std::size_t max_line_;
    ScanOptions options_;
    std::uint64_t windows_ = 0;  // windows that cover a file of known size
    board::TextWindow first_;    // its first window, read by the constructor
    board::ChunkReader reader_;  // for a file that can only be read in order
    board::TextChunk chunk_;     // its first chunk, read by the constructor
};

}  // namespace talwick
