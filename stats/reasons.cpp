// The words for DOS error numbers.
#include "stats/reasons.h"

#include "common/errors.h"

namespace stats {

// Turns a DOS error number into the closing words of a message. The access decides where one
// number can mean two things: file not found reads "no such directory" when writing. A number
// outside the table still gets words, "read error " or "write error " and its digits.
std::string reason_of(int dos_code, Access access) {
    switch (dos_code) {
        case board::dos::kFileNotFound:
            return access == Access::kWrite ? "no such directory" : "no such file";
        case board::dos::kPathNotFound:
            return "no such directory";
        case board::dos::kTooManyOpenFiles:
            return "too many open files";
        case board::dos::kAccessDenied:
            return "access denied";
        case board::dos::kNotSameDevice:
            return "not the same device";
        case board::dos::kShortRead:
            return "read error";
        case board::dos::kShortWrite:
            return "the disk is full";
        default:
            return (access == Access::kWrite ? "write error " : "read error ") +
                   std::to_string(dos_code);
    }
}

}  // namespace stats
