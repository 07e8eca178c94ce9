// The scan of the whole log: read in chunks of whole lines, the chunks examined on worker
// threads while the next ones are read, and what they found applied to the area table in file
// order on the calling thread. The result is that of examining the lines one by one; the memory
// used is a fixed number of chunks, whatever the size of the log.
#pragma once

#include <cstdint>

#include "common/files.h"
#include "common/text_chunks.h"
#include "talwick/areas.h"
#include "talwick/lines.h"

namespace talwick {

struct ScanOptions {
    std::size_t chunk_size = board::ChunkReader::kDefaultChunk;
    int workers = -1;  // threads that examine chunks; -1: by the processors available; 0: none
};

class LogScan {
public:
    // Reads the first chunk of `file` now, so a failing read stops the run before anything else.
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
    board::ChunkReader reader_;
    ScanOptions options_;
    board::TextChunk first_;  // read by the constructor
};

}  // namespace talwick
