// The import's progress bar on a terminal: the part of the logs read, the rate and the time
// left, redrawn on one line at most 20 times a second and taken off the screen at the end.
#pragma once

#include <cstdint>

#include "stats/import.h"
#include "stats/run.h"

namespace stats {

class ProgressBar {
  public:
    explicit ProgressBar(Io& io);
    void update(const ImportProgress& progress);
    // Takes the bar off the screen.
    void finish();

  private:
    Io& io_;
    std::int64_t start_ms_;
    std::int64_t last_ms_ = 0;
    bool drawn_ = false;
};

}  // namespace stats
