// The text console: ANSI on a terminal, a plain transcript elsewhere.
#include "common/console.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/diagnostics.h"
#include "common/errors.h"
#include "common/signals.h"

namespace board {
namespace {

// The glyphs of code page 437, byte 0 shown as a blank.
constexpr std::array<const char*, 256> kCp437 = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\xC2\xA0",
};

constexpr std::size_t kFlushAt = 64 * 1024;
constexpr std::int64_t kRedrawMs = 50;  // about 20 redraws a second
constexpr unsigned kCallsPerClockCheck = 256;
constexpr int kScreenColumns = 80;

// Adds the UTF-8 of each byte's glyph to `out`.
void append_cp437_as_utf8(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size() + text.size() / 4);
    for (char c : text) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out.push_back(c);
        } else {
            out += kCp437[b];
        }
    }
}

}  // namespace

void StdoutSink::put(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            io_stop_errno(IoOp::kWrite, "console/write", "cannot write the screen");
        }
        done += static_cast<std::size_t>(got);
    }
}

bool stdout_is_ansi_terminal() {
    if (!::isatty(STDOUT_FILENO)) return false;
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

std::string cp437_to_utf8(std::string_view text) {
    std::string out;
    append_cp437_as_utf8(out, text);
    return out;
}

Console::Console(ConsoleSink& sink, bool terminal, const Clock& clock)
    : sink_(sink), terminal_(terminal), clock_(clock) {}

Console::~Console() {
    try {
        if (cursor_hidden_) ONCURSOR();
        flush();
    } catch (...) {
        // The screen is gone; nothing more can be shown.
    }
}

void Console::emit(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= kFlushAt) flush();
}

void Console::flush() {
    if (buffer_.empty()) return;
    std::string out;
    out.swap(buffer_);
    sink_.put(out);
}

void Console::move(int column, int row) {
    if (column < 1) column = 1;
    if (row < 1) row = 1;
    if (terminal_) {
        emit("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
    } else if (row == row_ && column >= column_) {
        emit(std::string(static_cast<std::size_t>(column - column_), ' '));
    } else {
        if (column_ > 1) emit("\n");
        emit(std::string(static_cast<std::size_t>(column - 1), ' '));
    }
    row_ = row;
    column_ = column;
}

void Console::text(std::string_view text) {
    // Converted straight into the buffer: a line costs no string of its own.
    append_cp437_as_utf8(buffer_, text);
    if (buffer_.size() >= kFlushAt) flush();
    column_ += static_cast<int>(text.size());
}

void Console::draw_counter() {
    counter_.pending = false;
    move(counter_.column, counter_.row);
    text(right_aligned(counter_.value, static_cast<std::size_t>(counter_.width)));
    if (terminal_) {
        flush();
        last_draw_ms_ = clock_.monotonic_ms();
    }
}

void Console::before_output() {
    if (counter_.pending && (terminal_ || counter_.adjacent)) draw_counter();
}

void Console::clear_screen() {
    counter_.pending = false;
    if (terminal_) {
        emit("\x1b[H\x1b[2J");
    } else if (column_ > 1) {
        emit("\n");
    }
    row_ = 1;
    column_ = 1;
}

void Console::OFFCURSOR() {
    before_output();
    cursor_hidden_ = true;
    if (terminal_) {
        emit("\x1b[?25l");
        flush();
        note_cursor_hidden(true);
    }
}

void Console::ONCURSOR() {
    before_output();
    cursor_hidden_ = false;
    if (terminal_) {
        emit("\x1b[?25h");
        flush();
        note_cursor_hidden(false);
    }
}

void Console::GOTOXY(int column, int row) {
    if (terminal_ && counter_.pending) draw_counter();
    counter_.adjacent = false;
    move(column, row);
}

void Console::write(std::string_view text_bytes) {
    if (!terminal_ && counter_.pending && counter_.adjacent && !text_bytes.empty()) {
        // Text that would follow a running counter on its row goes on a line of its own in a
        // transcript; the counter keeps its place and is written once, with its final value.
        if (column_ > 1) {
            emit("\n");
            ++row_;
            column_ = 1;
        }
        counter_.adjacent = false;
    } else {
        before_output();
    }
    text(text_bytes);
    // On a terminal, what an earlier and longer line left on this row goes: the rest of the row
    // is cleared behind the text. Not at the right edge, where the cursor waits on the last
    // character and clearing would take that one too.
    if (terminal_ && !text_bytes.empty() && column_ <= kScreenColumns) emit("\x1b[K");
}

void Console::write_line(std::string_view text_bytes) {
    write(text_bytes);
    emit("\n");
    ++row_;
    column_ = 1;
}

void Console::end_line_if_started() {
    before_output();
    if (column_ > 1) write_line();
}

void Console::pace_counter() {
    if (last_draw_ms_ < 0) {
        draw_counter();
        return;
    }
    if (++calls_since_check_ < kCallsPerClockCheck) return;
    calls_since_check_ = 0;
    if (clock_.monotonic_ms() - last_draw_ms_ >= kRedrawMs) draw_counter();
}

void Console::counter_seldom(int column, int row, int width, std::int64_t value) {
    calls_since_check_ = kCallsPerClockCheck - 1;  // the call below reads the clock
    counter(column, row, width, value);
}

void Console::finish_counter() {
    if (counter_.pending) draw_counter();
}

int end_run(Console& console, const std::string& message, int code, const std::string& detail) {
    try {
        console.end_line_if_started();
        console.write_line(message);
        console.ONCURSOR();
        console.flush();
    } catch (const IoError&) {
        // The screen itself failed.
    }
    // After the screen, so that on a terminal the line stands below what the run showed.
    diagnostic(detail);
    return code;
}

void end_run_quietly(Console& console) {
    try {
        console.ONCURSOR();
        console.flush();
    } catch (const IoError&) {
        // The screen itself failed.
    }
}

}  // namespace board
