// A thread that writes blocks of work the calling thread fills: blocks are written in turn while
// the next are filled, so reading the logs and writing the history go on on two processors
// rather than one; many blocks may wait, so that neither waits for the other at every turn and
// the writer has work while the reader is between two logs.
// The blocks are handed over under a mutex, so what the thread writes is seen whole by it, and
// what it wrote by the caller once the caller has waited for it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace stats {

template <class Block>
class BlockWriter {
  public:
    // `write` is called on the thread with each block handed over, in turn; the blocks are
    // cleared with their clear() before they are filled again.
    explicit BlockWriter(std::function<void(Block&)> write)
        : write_(std::move(write)), thread_([this] { run(); }) {}
    ~BlockWriter() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // The block to fill: the caller's alone until it is handed over.
    Block& block() { return blocks_[filling_]; }

    // Hands the block filled over to the thread, once a block is free to fill next. A block
    // whose writing failed makes this throw its failure.
    void hand_over() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return waiting_ < kBlocks - 1; });
        if (failure_) std::rethrow_exception(failure_);
        ++waiting_;
        filling_ = (filling_ + 1) % kBlocks;
        lock.unlock();
        changed_.notify_all();
        blocks_[filling_].clear();
    }

    // Hands over what is filled and waits until every block is written; throws a failure.
    void finish() {
        hand_over();
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return waiting_ == 0; });
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    static constexpr std::size_t kBlocks = 64;

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return waiting_ > 0 || stop_; });
            if (stop_) return;
            // The oldest block handed over.
            Block& block = blocks_[(filling_ + kBlocks - waiting_) % kBlocks];
            lock.unlock();
            std::exception_ptr failure;
            try {
                if (!failure_) write_(block);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure) failure_ = failure;
            --waiting_;
            changed_.notify_all();
        }
    }

    std::function<void(Block&)> write_;
    Block blocks_[kBlocks];
    std::size_t filling_ = 0;  // the caller's block; those before it wait for the thread
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t waiting_ = 0;  // blocks handed over and not yet written
    bool stop_ = false;
    std::exception_ptr failure_;  // of the first block that failed
    std::thread thread_;          // last: it starts once the rest is made
};

}  // namespace stats
