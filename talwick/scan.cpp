// The scan of the whole log, on worker threads.
//
// One thread reads the chunks into a ring of slots, the workers examine the slots in the order
// they were read, and the calling thread applies each slot's results in file order and hands the
// slot back to the reader. The first chunk was read before the threads start. The ring has a fixed number of slots, so memory stays the same
// whatever the size of the log.
#include "talwick/scan.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "common/signals.h"

namespace talwick {
namespace {

constexpr int kMaxWorkers = 3;
// Slots beyond one per worker: one being read and one being applied. The chunks are large, so
// few hand-overs (each may wake a sleeping thread) are needed, and the slots are few.
constexpr int kSpareSlots = 2;

// A slot's stamp tells which chunk it is meant for and how far that chunk has come: 3 × the
// chunk's sequence number plus its phase. The stop bit, set when the scan ends early or at all,
// releases every thread that waits.
constexpr std::uint64_t kFree = 0;  // to be filled with the chunk
constexpr std::uint64_t kRead = 1;  // holds the chunk, to be examined
constexpr std::uint64_t kDone = 2;  // examined, to be applied
constexpr std::uint64_t kStop = std::uint64_t{1} << 63;

std::uint64_t stamp_of(std::uint64_t sequence, std::uint64_t phase) { return 3 * sequence + phase; }

struct Slot {
    std::atomic<std::uint64_t> stamp{0};
    board::TextChunk chunk;
    ChunkScan scan;
    bool end = false;          // the text ended before this slot: it holds no chunk
    std::exception_ptr error;  // reading (or examining) this chunk failed
};

// Waits until `slot` has `wanted` as its stamp, or the stop bit; answers whether it was `wanted`.
bool await(Slot& slot, std::uint64_t wanted) {
    for (;;) {
        const std::uint64_t now = slot.stamp.load(std::memory_order_acquire);
        if (now == wanted) return true;
        if ((now & kStop) != 0) return false;
        slot.stamp.wait(now, std::memory_order_acquire);
    }
}

// Moves `slot` on to stamp `to`, unless the scan was stopped meanwhile.
void advance(Slot& slot, std::uint64_t to) {
    std::uint64_t now = slot.stamp.load(std::memory_order_relaxed);
    while ((now & kStop) == 0 &&
           !slot.stamp.compare_exchange_weak(now, to, std::memory_order_release,
                                             std::memory_order_relaxed)) {
    }
    slot.stamp.notify_all();
}

int processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Worker threads for the processors this process may run on.
int default_scan_workers() {
    // Reading and applying take a fraction of what examining takes, so even two processors are
    // best used by two workers. More gain little on a shared machine and cost more in wake-ups.
    const int available = processors();
    if (available <= 1) return 0;
    return std::clamp(available - 1, 2, kMaxWorkers);
}

}  // namespace

struct LogScan::Pool {
    Pool(LogScan& scan, const LineContext& context, int workers)
        : owner(scan),
          SYSOPNAME(context.SYSOPNAME),
          today(context.today),
          slots(static_cast<std::size_t>(workers + kSpareSlots)) {
        // Every slot's memory is taken now, so a short log uses as much as a long one.
        const std::size_t events = owner.options_.chunk_size / 128;
        for (std::size_t k = 0; k < slots.size(); ++k) {
            slots[k].stamp = stamp_of(k, kFree);
            if (k > 0) owner.reader_.prepare(slots[k].chunk);  // slot 0 takes the first chunk's
            slots[k].scan.events.resize(events);
            slots[k].scan.events.clear();
        }
    }

    ~Pool() { stop(); }

    Slot& slot(std::uint64_t sequence) { return slots[sequence % slots.size()]; }

    void reader() {
        for (std::uint64_t sequence = 1;; ++sequence) {
            Slot& next = slot(sequence);
            if (!await(next, stamp_of(sequence, kFree))) return;
            bool last = true;
            next.error = nullptr;
            try {
                next.end = !owner.reader_.next(next.chunk);
                last = next.end || next.chunk.at_end;
            } catch (...) {
                next.error = std::current_exception();
            }
            advance(next, stamp_of(sequence, kRead));
            if (last) return;
        }
    }

    void worker() {
        const std::size_t max_line = owner.reader_.max_line();
        for (;;) {
            const std::uint64_t sequence = taken.fetch_add(1, std::memory_order_relaxed);
            Slot& work = slot(sequence);
            if (!await(work, stamp_of(sequence, kRead))) return;
            if (!work.error && !work.end) {
                try {
                    scan_chunk(work.chunk, max_line, SYSOPNAME, today, work.scan);
                } catch (...) {
                    work.error = std::current_exception();
                }
            }
            advance(work, stamp_of(sequence, kDone));
        }
    }

    // Starts the workers, then the reader. False when a thread cannot be had; the threads
    // started are stopped again and nothing has been read.
    bool start(int workers) {
        // The threads start with the guarded signals held back, so a signal is always taken
        // by the calling thread.
        board::SignalBlock hold;
        try {
            for (int k = 0; k < workers; ++k) threads.emplace_back([this] { worker(); });
            threads.emplace_back([this] { reader(); });
        } catch (const std::system_error&) {
            stop();
            return false;
        }
        return true;
    }

    // The scan from the first chunk on: each chunk's results applied in file order.
    std::int64_t run(board::TextChunk& first_chunk, AreaTable& table, const LineContext& context) {
        Slot& first = slot(0);
        first.chunk = std::move(first_chunk);
        advance(first, stamp_of(0, kRead));
        std::int64_t lines = 0;
        for (std::uint64_t sequence = 0;; ++sequence) {
            Slot& done = slot(sequence);
            await(done, stamp_of(sequence, kDone));
            if (done.error) std::rethrow_exception(done.error);
            if (done.end) break;
            apply_chunk(done.scan, lines, table, context);
            lines += done.scan.lines;
            if (done.chunk.at_end) break;
            advance(done, stamp_of(sequence + slots.size(), kFree));
        }
        return lines;
    }

    // Releases every waiting thread and waits for all of them to end.
    void stop() {
        for (Slot& each : slots) {
            each.stamp.fetch_or(kStop, std::memory_order_acq_rel);
            each.stamp.notify_all();
        }
        for (std::thread& thread : threads) thread.join();
        threads.clear();
    }

    LogScan& owner;
    std::string_view SYSOPNAME;
    RunDate today;
    std::vector<Slot> slots;
    std::atomic<std::uint64_t> taken{0};  // chunks taken by a worker so far, in order
    std::vector<std::thread> threads;
};

LogScan::LogScan(board::InFile& file, std::size_t max_line, ScanOptions options)
    : reader_(file, max_line, options.chunk_size), options_(options) {
    if (options_.workers < 0) options_.workers = default_scan_workers();
    reader_.next(first_);
}

LogScan::~LogScan() = default;

std::int64_t LogScan::run(AreaTable& table, const LineContext& context) {
    if (options_.workers > 0 && !first_.at_end) {
        Pool pool(*this, context, options_.workers);
        if (pool.start(options_.workers)) return pool.run(first_, table, context);
    }
    // All on this thread: a small log, no processor to spare, or no thread to be had.
    std::int64_t lines = 0;
    ChunkScan scan;
    for (bool more = true; more; more = reader_.next(first_)) {
        scan_chunk(first_, reader_.max_line(), context.SYSOPNAME, context.today, scan);
        apply_chunk(scan, lines, table, context);
        lines += scan.lines;
        if (first_.at_end) break;
    }
    return lines;
}

}  // namespace talwick
