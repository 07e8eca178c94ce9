// Reading a text file in chunks of whole lines.
#include "common/text_chunks.h"

#include <cstring>

namespace board {
namespace {

// The index just after the last CR or LF of the `size` bytes at `p`,
// 0 when there is none. Looked for 64 bytes at a time from the end.
std::size_t after_last_line_end(const char* p, std::size_t size) {
    std::size_t block = size - size % 64;
    if (block == size && block > 0) block -= 64;
    for (;;) {
        std::uint64_t mask = text_detail::line_end_mask(p + block);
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
    // The carried start of a line holds no Ctrl-Z: it would have ended the text before.
    const void* z = std::memchr(p + carry_size_, text_detail::kCtrlZ, got);
    chunk.ctrl_z = z != nullptr ? static_cast<std::size_t>(static_cast<const char*>(z) - p)
                                : chunk.size;
    chunk.at_end = got == 0 || z != nullptr;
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

void prepare_window(TextWindow& window, std::size_t window_size, std::size_t max_line) {
    const std::size_t capacity = 1 + window_size + max_line + ChunkReader::kSlack;
    if (window.bytes.size() < capacity) window.bytes.resize(capacity);
}

std::uint64_t window_count(const InFile& file, std::size_t window_size) {
    const std::uint64_t size = std::max<std::size_t>(window_size, 1);
    return (file.size() + size - 1) / size;
}

void read_window(const InFile& file, std::uint64_t number, std::size_t window_size,
                 std::size_t max_line, TextWindow& window) {
    prepare_window(window, window_size, max_line);
    const std::uint64_t own = number * window_size;
    const std::size_t before = number > 0 ? 1 : 0;
    const std::uint64_t from = own - before;
    // Nothing past the size the file had when it was opened, so every window sees one file.
    const std::uint64_t left = file.size() > from ? file.size() - from : 0;
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(before + window_size + max_line, left));
    const std::size_t got = file.read_at(window.bytes.data(), wanted, from);
    window.begin = before;
    window.size = got;
    // A file that shrank while it was read ends where the read ended.
    const bool file_end = got < before + window_size + max_line;
    window.end = std::min(before + window_size, got);
    window.last = file_end && got <= before + window_size;
    const char* const p = window.bytes.data();
    const void* z = got > before ? std::memchr(p + before, text_detail::kCtrlZ, got - before) : nullptr;
    window.ctrl_z = z != nullptr ? static_cast<std::size_t>(static_cast<const char*>(z) - p) : got;
    std::memset(window.bytes.data() + got, 0, ChunkReader::kSlack);
}

}  // namespace board
