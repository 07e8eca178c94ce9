// The import's progress bar.
#include "stats/progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace stats {

ProgressBar::ProgressBar(Io& io) : io_(io), start_ms_(io.clock.monotonic_ms()) {}

void ProgressBar::update(const ImportProgress& progress) {
    const std::int64_t now = io_.clock.monotonic_ms();
    // The first call after construction or finish() draws at once; a dropped call leaves last_ms_
    // alone, so frequent calls cannot put off the next redraw.
    if (drawn_ && now - last_ms_ < 50) return;
    last_ms_ = now;
    drawn_ = true;
    // A count past the announced total raises it, which keeps the share at 1 or below and the
    // unsigned total - done below from wrapping.
    const std::uint64_t total = std::max<std::uint64_t>(progress.total, progress.done);
    const double part =
        total > 0 ? static_cast<double>(progress.done) / static_cast<double>(total) : 1;
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(part * kWidth);
    std::string line = "\r[";
    for (int k = 0; k < kWidth; ++k) line += k < filled ? "\u2588" : "\u00B7";
    char text[96];
    const double seconds = static_cast<double>(now - start_ms_) / 1000.0;
    const double rate = seconds > 0 ? static_cast<double>(progress.done) / seconds : 0;
    // 300 MB left at 4 MB/s is 75 seconds, shown as 1:15.
    const long left =
        rate > 0 ? static_cast<long>(static_cast<double>(total - progress.done) / rate + 0.5) : 0;
    // The closing erase clears what a longer earlier line left behind.
    std::snprintf(text, sizeof text, "] %3d%%  %7.1f MB/s  %ld:%02ld left\x1b[K",
                  static_cast<int>(part * 100), rate / 1e6, left / 60, left % 60);
    io_.out(line + text);
}

void ProgressBar::finish() {
    if (drawn_) io_.out("\r\x1b[K");
    drawn_ = false;
}

}  // namespace stats
