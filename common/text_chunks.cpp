// Reading a text file in chunks of whole lines.
#include "common/text_chunks.h"

#include <cstring>

namespace board {
namespace {

// The index just after the last CR or LF of the `size` bytes at `p` (no Ctrl-Z among them),
// 0 when there is none. Looked for 64 bytes at a time from the end.
std::size_t after_last_line_end(const char* p, std::size_t size) {
    std::size_t block = size - size % 64;
    if (block == size && block > 0) block -= 64;
    for (;;) {
        std::uint64_t mask = text_detail::special_mask(p + block);
        if (size - block < 64) mask &= (std::uint64_t{1} << (size - block)) - 1;
        if (mask != 0) return block + 64 - static_cast<std::size_t>(__builtin_clzll(mask));
        if (block == 0) return 0;
        block -= 64;
    }
}

}  // namespace

ChunkReader::ChunkReader(InFile& file, std::size_t max_line, std::size_t chunk_size)
    : file_(file),
      max_line_(max_line),
      chunk_size_(std::max<std::size_t>(chunk_size, 1)),
      carry_(max_line) {}

void ChunkReader::prepare(TextChunk& chunk) const {
    const std::size_t capacity = max_line_ + chunk_size_ + kSlack;
    if (chunk.bytes.size() < capacity) chunk.bytes.resize(capacity);
}

bool ChunkReader::next(TextChunk& chunk) {
    if (finished_) return false;
    prepare(chunk);
    char* const p = chunk.bytes.data();
    std::memcpy(p, carry_.data(), carry_size_);
    chunk.skip_lf = skip_lf_;
    const std::size_t got = file_.read_raw(p + carry_size_, chunk_size_);
    chunk.size = carry_size_ + got;
    chunk.at_end = got == 0 || std::memchr(p + carry_size_, text_detail::kCtrlZ, got) != nullptr;
    if (chunk.at_end) {
        finished_ = true;
        return true;
    }
    const std::size_t tail = after_last_line_end(p, chunk.size);
    skip_lf_ = tail == chunk.size && p[tail - 1] == '\r';
    carry_size_ = std::min(chunk.size - tail, max_line_);
    std::memcpy(carry_.data(), p + tail, carry_size_);
    return true;
}

}  // namespace board
