// The scan of the whole log. A log file of known size is read in windows at their offsets, each
// read and examined on a worker thread, and what they found is applied to the area table in file
// order on the calling thread; a log that can only be read in order (a pipe, a device) is read
// and examined in chunks on the calling thread. The result is that of examining the lines one by
// one; the memory used is fixed, whatever the size of the log.
#pragma once

#include <cstdint>

#include "common/files.h"
#include "common/text_chunks.h"
#include "talwick/areas.h"
#include "talwick/lines.h"

namespace talwick {

struct ScanOptions {
    std::size_t chunk_size = 128 * 1024;  // bytes of a window (or of a chunk read in order)
    int workers = -1;  // threads that read and examine windows; -1: by the processors; 0: none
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

private:
    struct Pool;
    std::int64_t run_in_order(AreaTable& table, const LineContext& context);

    board::InFile& file_;
    std::size_t max_line_;
    ScanOptions options_;
    std::uint64_t windows_ = 0;  // windows that cover a file of known size
    board::TextWindow first_;    // its first window, read by the constructor
    board::ChunkReader reader_;  // for a file that can only be read in order
    board::TextChunk chunk_;     // its first chunk, read by the constructor
};

}  // namespace talwick
