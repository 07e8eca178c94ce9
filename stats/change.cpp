// Change against the period before.
#include "stats/change.h"

namespace stats {

// Compares two counts of entries and words the result. change_of makes the decision, and
// change_sign builds on it. A count of 0 before is tested first, so it gives kNew even when the
// count now is 0 too.
Change change_of(std::int64_t now, std::int64_t before) {
    if (before == 0) return Change::kNew;
    if (now > before) return Change::kUp;
    if (now < before) return Change::kDown;
    return Change::kSame;
}

const char* change_name(Change change) {
    switch (change) {
        case Change::kUp:
            return "up";
        case Change::kDown:
            return "down";
        case Change::kSame:
            return "same";
        case Change::kNew:
            return "new";
    }
    return "same";
}

std::string change_sign(std::int64_t now, std::int64_t before) {
    switch (change_of(now, before)) {
        case Change::kNew:
            return "new";
        case Change::kSame:
            return "=";
        case Change::kUp: {
            // Built in place: GCC 12's optimiser warns wrongly about "+" + std::string.
            std::string sign = "+";
            sign += std::to_string(now - before);
            return sign;
        }
        case Change::kDown:
            // The difference is negative here and brings its own minus sign: 4 now against 6
            // before gives "-2".
            return std::to_string(now - before);
    }
    return "=";
}

}  // namespace stats
