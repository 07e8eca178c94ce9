// The text console of 25 rows, on a terminal or as a plain transcript.
//
// On a terminal the console speaks VT100/ANSI: clear, cursor moves, hide and show. Otherwise
// (a pipe, a file, a cron job, TERM unset or "dumb") it writes the screen as a person reads it,
// line by line, without any control sequence: a move along the current row fills blanks, any
// other move ends the current line. Text bytes are code page 437 and reach the console as UTF-8
// of their glyphs, control codes included, so no byte of a log or user file can drive a terminal.
//
// Running counters (a line or record number redrawn for every item) are paced: on a terminal
// they are drawn at most about 20 times a second and always once more with the final value; in a
// transcript they are written once, with their final value, and text that a terminal shows
// right after a counter gets a line of its own there.
//
// On a terminal, text clears the rest of its row behind it, so that nothing of a longer line
// drawn there before stays in view; a transcript has nothing to clear.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/clock.h"

namespace board {

// Where console bytes go.
class ConsoleSink {
public:
    virtual ~ConsoleSink() = default;
    virtual void put(std::string_view bytes) = 0;
};

// Standard output; a failed write raises the I/O error stop.
class StdoutSink final : public ConsoleSink {
public:
    void put(std::string_view bytes) override;
};

// True when standard output is a terminal that takes ANSI sequences.
bool stdout_is_ansi_terminal();

// UTF-8 of the code page 437 glyph of each byte.
std::string cp437_to_utf8(std::string_view text);

class Console {
public:
    Console(ConsoleSink& sink, bool terminal, const Clock& clock);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    bool terminal() const { return terminal_; }

    void clear_screen();
    void OFFCURSOR();
    void ONCURSOR();
    // Moves the cursor to `column`, `row` (counted from 1).
    void GOTOXY(int column, int row);
    // Writes text without ending the line (on a terminal, clearing the rest of the row).
    void write(std::string_view text);
    // Writes text and ends the line.
    void write_line(std::string_view text = {});
    // Ends the current line only when it holds something.
    void end_line_if_started();
    // Sets a running counter at `column`, `row`: `value` right-aligned in `width` columns.
    void counter(int column, int row, int width, std::int64_t value) {
        counter_.pending = true;
        counter_.adjacent = true;
        counter_.column = column;
        counter_.row = row;
        counter_.width = width;
        counter_.value = value;
        if (terminal_) pace_counter();
    }
    // The same for a caller that sets the counter seldom (once for many lines): on a terminal
    // the clock is read at every call, so the redraws keep their pace however slowly they come.
    void counter_seldom(int column, int row, int width, std::int64_t value);
    // The counting is over: the counter shows its final value now.
    void finish_counter();
    // Shows everything written so far at once.
    void flush();

private:
    void emit(std::string_view bytes);
    void move(int column, int row);
    void text(std::string_view text);
    void draw_counter();
    // On a terminal: draws the counter when it is due.
    void pace_counter();
    void before_output();

    ConsoleSink& sink_;
    bool terminal_;
    const Clock& clock_;
    std::string buffer_;
    int row_ = 1;
    int column_ = 1;
    bool cursor_hidden_ = false;

    struct Counter {
        bool pending = false;
        bool adjacent = false;  // nothing has moved the cursor since it was set
        int column = 0;
        int row = 0;
        int width = 0;
        std::int64_t value = 0;
    } counter_;
    std::int64_t last_draw_ms_ = -1;
    unsigned calls_since_check_ = 0;
};

// Ends a run that stopped: `message` on a line of its own, the cursor shown again, everything
// shown, and then `detail` on standard error (diagnostics.h): what failed, on which file, why.
// A screen that fails meanwhile is passed over: the caller's exit code still tells.
// Returns `code`.
int end_run(Console& console, const std::string& message, int code, const std::string& detail);

// Ends a run whose files are in place: the cursor shown again, everything shown, and a screen
// that fails now passed over, since the run has done what it was for.
void end_run_quietly(Console& console);

}  // namespace board
