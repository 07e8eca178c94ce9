// The scan of the whole log, on worker threads.
//
// The calling thread examines the first window itself (read before the threads start); each
// worker then takes the next window not yet taken, reads it at its offset into a buffer of its
// own and examines it into a result slot of a fixed ring. The calling thread applies the results
// in file order and hands each slot back for the window that many places on. The windows are
// read by the workers at once, so the copying from the system's file cache is shared out too.
#include "talwick/scan.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "common/signals.h"

namespace talwick {
namespace {

constexpr int kMaxWorkers = 8;
// Result slots beyond one per worker: workers that finished their windows go on with the next
// ones while the calling thread waits for a window before them, taken by a worker that was held
// up (on a shared machine a thread may lose its processor for milliseconds).
constexpr int kSpareSlots = 40;

// A slot's stamp tells which window it is meant for and how far that window has come: 2 × the
// window's number plus its phase. The stop bit, set when the scan ends early or at all, releases
// every thread that waits.
constexpr std::uint64_t kFree = 0;  // to be filled with the window's results
constexpr std::uint64_t kDone = 1;  // holds them, to be applied
constexpr std::uint64_t kStop = std::uint64_t{1} << 63;

std::uint64_t stamp_of(std::uint64_t window, std::uint64_t phase) { return 2 * window + phase; }

struct Slot {
    std::atomic<std::uint64_t> stamp{0};
    std::unique_ptr<WindowJob::Results> results;
    std::exception_ptr error;  // reading this window failed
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
    // Applying the results takes a fraction of what reading and examining take, so even two
    // processors are best used by two workers.
    const int available = processors();
    if (available <= 1) return 0;
    return std::clamp(available - 1, 2, kMaxWorkers);
}

}  // namespace

struct LogScan::Pool {
    Pool(LogScan& scan, WindowJob& job, int workers)
        : owner(scan),
          job(job),
          buffers(static_cast<std::size_t>(workers)),
          slots(static_cast<std::size_t>(workers + kSpareSlots)),
          limit(scan.windows_) {
        // All the memory is taken now, so a short log uses as much as a long one.
        for (board::TextWindow& buffer : buffers) {
            board::prepare_window(buffer, owner.options_.chunk_size, owner.max_line_);
        }
        for (std::size_t k = 0; k < slots.size(); ++k) {
            // Window 0 is the calling thread's: slot k waits for window k + 1 at first.
            slots[k].stamp = stamp_of(k + 1, kFree);
            slots[k].results = job.make_results(owner.options_.chunk_size);
        }
    }

    ~Pool() { stop(); }

    Slot& slot(std::uint64_t window) { return slots[(window - 1) % slots.size()]; }

    // Lowers the number of the first window that no longer counts to `window`.
    void end_before(std::uint64_t window) {
        std::uint64_t now = limit.load(std::memory_order_relaxed);
        while (window < now && !limit.compare_exchange_weak(now, window, std::memory_order_relaxed)) {
        }
    }

    void worker(board::TextWindow& buffer) {
        for (;;) {
            const std::uint64_t window = taken.fetch_add(1, std::memory_order_relaxed);
            if (window >= limit.load(std::memory_order_relaxed)) return;
            Slot& work = slot(window);
            if (!await(work, stamp_of(window, kFree))) return;
            work.error = nullptr;
            try {
                board::read_window(owner.file_, window, owner.options_.chunk_size, owner.max_line_,
                                   buffer);
                job.examine(buffer, owner.max_line_, *work.results);
                if (work.results->ended) end_before(window + 1);
            } catch (...) {
                work.error = std::current_exception();
                end_before(window + 1);
            }
            advance(work, stamp_of(window, kDone));
        }
    }

    // Starts the workers; false when a thread cannot be had (the threads started are stopped
    // again and nothing has been read).
    bool start() {
        const std::size_t wanted = std::min<std::uint64_t>(buffers.size(), owner.windows_ - 1);
        if (kept != nullptr) {
            kept->start(wanted, [this](std::size_t k) { worker(buffers[k]); });
            return true;
        }
        // The threads start with the guarded signals held back, so a signal is always taken
        // by the calling thread.
        board::SignalBlock hold;
        try {
            for (std::size_t k = 0; k < wanted; ++k) {
                threads.emplace_back([this, k] { worker(buffers[k]); });
            }
        } catch (const std::system_error&) {
            stop();
            return false;
        }
        return true;
    }

    // The scan from the first window on: each window's results applied in file order.
    std::int64_t run() {
        const std::unique_ptr<WindowJob::Results> first = job.make_results(owner.options_.chunk_size);
        job.examine(owner.first_, owner.max_line_, *first);
        job.apply(*first, 0, owner.window_end(0));
        std::int64_t lines = first->lines;
        if (first->ended) return lines;
        for (std::uint64_t window = 1; window < owner.windows_; ++window) {
            Slot& done = slot(window);
            await(done, stamp_of(window, kDone));
            if (done.error) std::rethrow_exception(done.error);
            job.apply(*done.results, lines, owner.window_end(window));
            lines += done.results->lines;
            if (done.results->ended) break;
            advance(done, stamp_of(window + slots.size(), kFree));
        }
        return lines;
    }

    // Releases every waiting thread and waits for all of them to end.
    void stop() {
        limit.store(0, std::memory_order_relaxed);
        for (Slot& each : slots) {
            each.stamp.fetch_or(kStop, std::memory_order_acq_rel);
            each.stamp.notify_all();
        }
        for (std::thread& thread : threads) thread.join();
        threads.clear();
        if (kept != nullptr) kept->wait();
    }

    LogScan& owner;
    WindowJob& job;
    std::vector<board::TextWindow> buffers;  // one for each worker
    std::vector<Slot> slots;
    std::atomic<std::uint64_t> taken{1};  // the next window for a worker to take
    std::atomic<std::uint64_t> limit;      // windows from this one on are not wanted
    std::vector<std::thread> threads;
    ScanThreads* kept = owner.options_.threads;  // the threads kept between scans, if any
};

ScanThreads::ScanThreads(int workers) {
    if (workers < 0) workers = default_scan_workers();
    board::SignalBlock hold;
    try {
        for (int k = 0; k < workers; ++k) {
            threads_.emplace_back([this, k] { run(static_cast<std::size_t>(k)); });
        }
    } catch (const std::system_error&) {
        // Fewer threads, or none: the scans use those that started.
    }
}

ScanThreads::~ScanThreads() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void ScanThreads::start(std::size_t wanted, std::function<void(std::size_t)> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = std::move(task);
        wanted_ = std::min(wanted, threads_.size());
        running_ = threads_.size();
        ++generation_;
    }
    changed_.notify_all();
}

void ScanThreads::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return running_ == 0; });
}

void ScanThreads::run(std::size_t k) {
    std::uint64_t seen = 0;
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        const bool wanted = k < wanted_;
        lock.unlock();
        if (wanted) task_(k);
        lock.lock();
        if (--running_ == 0) changed_.notify_all();
    }
}

namespace {

// The area table's work: the rules' events of each window, applied to the table.
class TableJob final : public WindowJob {
public:
    TableJob(AreaTable& table, const LineContext& context) : table_(table), context_(context) {}

    struct Scan final : Results {
        ChunkScan scan;
    };
    std::unique_ptr<Results> make_results(std::size_t chunk_size) const override {
        auto results = std::make_unique<Scan>();
        // Room for the events of a usual log (a log of entries on nearly every line grows it once).
        results->scan.events.reserve(chunk_size / 96);
        return results;
    }
    void examine(const board::TextWindow& window, std::size_t max_line, Results& into) const override {
        Scan& scan = static_cast<Scan&>(into);
        scan_chunk(window, max_line, context_.SYSOPNAME, context_.today, scan.scan);
        scan.lines = scan.scan.lines;
        scan.ended = scan.scan.ended;
    }
    void examine(const board::TextChunk& chunk, std::size_t max_line, Results& into) const override {
        Scan& scan = static_cast<Scan&>(into);
        scan_chunk(chunk, max_line, context_.SYSOPNAME, context_.today, scan.scan);
        scan.lines = scan.scan.lines;
        scan.ended = scan.scan.ended;
    }
    void apply(Results& results, std::int64_t lines_before, std::uint64_t) override {
        apply_chunk(static_cast<Scan&>(results).scan, lines_before, table_, context_);
    }

private:
    AreaTable& table_;
    const LineContext& context_;
};

// The options with the workers decided and a chunk size that LineEvent can number the lines of
// (one line per byte at most).
ScanOptions checked(ScanOptions options) {
    if (options.threads != nullptr) options.workers = options.threads->count();
    if (options.workers < 0) options.workers = default_scan_workers();
    options.chunk_size = std::clamp<std::size_t>(options.chunk_size, 1, kMaxChunkLines / 2);
    return options;
}

}  // namespace

LogScan::LogScan(board::InFile& file, std::size_t max_line, ScanOptions options)
    : file_(file),
      max_line_(max_line),
      options_(checked(options)),
      reader_(file, max_line, options_.chunk_size) {
    if (file_.seekable()) {
        windows_ = board::window_count(file_, options_.chunk_size);
        board::read_window(file_, 0, options_.chunk_size, max_line_, first_);
    } else {
        reader_.next(chunk_);
    }
}

LogScan::~LogScan() = default;

std::int64_t LogScan::run(AreaTable& table, const LineContext& context) {
    TableJob job(table, context);
    return run(job);
}

std::uint64_t LogScan::window_end(std::uint64_t window) const {
    return std::min<std::uint64_t>((window + 1) * options_.chunk_size, file_.size());
}

std::int64_t LogScan::run(WindowJob& job) {
    if (!file_.seekable()) return run_in_order(job);
    if (windows_ == 0) return 0;
    if (options_.workers > 0 && windows_ > 1) {
        Pool pool(*this, job, options_.workers);
        if (pool.start()) return pool.run();
    }
    // All on this thread: a small log, no processor to spare, or no thread to be had.
    std::int64_t lines = 0;
    const std::unique_ptr<WindowJob::Results> results = job.make_results(options_.chunk_size);
    for (std::uint64_t window = 0; window < windows_; ++window) {
        if (window > 0) board::read_window(file_, window, options_.chunk_size, max_line_, first_);
        job.examine(first_, max_line_, *results);
        job.apply(*results, lines, window_end(window));
        lines += results->lines;
        if (results->ended) break;
    }
    return lines;
}

std::int64_t LogScan::run_in_order(WindowJob& job) {
    std::int64_t lines = 0;
    const std::unique_ptr<WindowJob::Results> results = job.make_results(options_.chunk_size);
    for (bool more = true; more; more = reader_.next(chunk_)) {
        job.examine(chunk_, max_line_, *results);
        job.apply(*results, lines, file_.position());
        lines += results->lines;
        if (chunk_.at_end) break;
    }
    return lines;
}

}  // namespace talwick
