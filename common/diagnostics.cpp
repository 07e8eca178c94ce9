// Lines for standard error.
#include "common/diagnostics.h"

#include <unistd.h>

#include <cerrno>

namespace board {
namespace {

// Builds one line per message and hands it to the capture in force, or writes it to standard error
// when there is none. The name and the capture pointer are function-local statics that every call
// shares, so nested captures have to end in reverse order of their creation.
std::string& program_name() {
    static std::string name = "board";
    return name;
}

DiagnosticCapture*& active_capture() {
    static DiagnosticCapture* capture = nullptr;
    return capture;
}

}  // namespace

void set_program_name(std::string_view name) { program_name() = std::string(name); }

void diagnostic(std::string_view message) {
    std::string line = program_name() + ": " + std::string(message) + "\n";
    if (DiagnosticCapture* capture = active_capture()) {
        capture->lines_ += line;
        return;
    }
    // A caller may still need the errno of the failure it reports, so these writes leave it
    // unchanged.
    const int saved = errno;
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t got = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    errno = saved;
}

DiagnosticCapture::DiagnosticCapture() : previous_(active_capture()) { active_capture() = this; }

DiagnosticCapture::~DiagnosticCapture() { active_capture() = previous_; }

}  // namespace board
