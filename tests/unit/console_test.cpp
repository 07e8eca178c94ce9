// The console: the plain transcript when standard output is not a terminal, the ANSI sequences
// on a terminal, the pacing of running counters and the code page 437 glyphs.
#include "common/console.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>

#include "tests/unit/console_fakes.h"

namespace {

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

const std::string kBlanks34(34, ' ');

TEST(ConsoleTranscript, ClearAndCursorWriteNothing) {
    fakes::Transcript t;
    t.console.OFFCURSOR();
    t.console.clear_screen();
    t.console.write_line("one");
    t.console.ONCURSOR();
    t.console.write_line();
    EXPECT_EQ(t.text(), "one\n\n");
}

TEST(ConsoleTranscript, MovesFillBlanksOrEndTheLine) {
    fakes::Transcript t;
    board::Console& c = t.console;
    c.write("ab");
    c.GOTOXY(6, 1);  // later on the same row: blanks up to it
    c.write("c");
    c.GOTOXY(7, 1);  // where the cursor stands: nothing
    c.write("d");
    c.GOTOXY(3, 1);  // back on the same row: the line ends
    c.write("e");
    c.GOTOXY(2, 5);  // another row: the line ends, blanks up to the column
    c.write_line("f");
    c.GOTOXY(1, 10);  // another row from an empty line: no empty line is made
    c.write_line("g");
    c.GOTOXY(4, 12);
    c.GOTOXY(1, 14);  // a line of blanks alone still ends
    c.write("h");
    c.end_line_if_started();
    c.end_line_if_started();  // nothing more: the line is empty
    EXPECT_EQ(t.text(), "ab   cd\n  e\n f\ng\n   \nh\n");
}

TEST(ConsoleTranscript, CounterIsWrittenOnceWithItsFinalValue) {
    fakes::Transcript t;
    board::Console& c = t.console;
    c.write_line("banner");
    c.GOTOXY(1, 10);
    c.write_line("Log file is BINK.LOG");
    c.GOTOXY(15, 12);
    c.write("Processing log file ");
    c.flush();
    for (int n = 1; n <= 1000; ++n) c.counter(35, 12, 6, n);
    c.finish_counter();
    c.write_line();
    EXPECT_EQ(t.text(), "banner\nLog file is BINK.LOG\n" + std::string(14, ' ') +
                            "Processing log file   1000\n");
}

TEST(ConsoleTranscript, CounterShapes) {
    {
        // Quiet mode: the counter alone on its row, from column 1 of a fresh line.
        fakes::Transcript t;
        t.console.write_line("banner");
        t.console.counter(35, 12, 6, 1);
        t.console.counter(35, 12, 6, 7);
        t.console.finish_counter();
        t.console.write_line();
        EXPECT_EQ(t.text(), "banner\n" + kBlanks34 + "     7\n");
    }
    {
        // A value wider than its field is shown in full.
        fakes::Transcript t;
        t.console.counter(35, 12, 6, 1234567);
        t.console.finish_counter();
        EXPECT_EQ(t.text(), kBlanks34 + "1234567");
    }
    {
        // No value set: nothing to show.
        fakes::Transcript t;
        t.console.finish_counter();
        t.console.write_line();
        EXPECT_EQ(t.text(), "\n");
    }
}

TEST(ConsoleTranscript, TextRightAfterTheCounterGetsALineOfItsOwn) {
    const std::string full = "Maximum number of echo areas reached NEWAREA       skipped.";
    {
        // Behind a line that holds something: that line ends first; the counter comes once.
        fakes::Transcript t;
        board::Console& c = t.console;
        c.GOTOXY(15, 12);
        c.write("Processing log file ");
        c.counter(35, 12, 6, 1);
        c.counter(35, 12, 6, 2);
        c.write_line(full);
        c.counter(35, 12, 6, 3);
        c.write_line(full);
        c.counter(35, 12, 6, 4);
        c.finish_counter();
        c.write_line();
        EXPECT_EQ(t.text(), std::string(14, ' ') + "Processing log file \n" + full + "\n" + full +
                                "\n" + kBlanks34 + "     4\n");
    }
    {
        // At the start of a line (quiet mode: no "Processing" before the counter).
        fakes::Transcript t;
        board::Console& c = t.console;
        c.write_line("Loaded  2 areas");
        c.counter(35, 12, 6, 1);
        c.write_line(full);
        c.counter(35, 12, 6, 2);
        c.finish_counter();
        c.write_line();
        EXPECT_EQ(t.text(), "Loaded  2 areas\n" + full + "\n" + kBlanks34 + "     2\n");
    }
}

TEST(ConsoleTerminal, AnsiSequences) {
    fakes::StringSink sink;
    fakes::FakeClock clock;
    {
        board::Console c(sink, true, clock);
        c.OFFCURSOR();
        c.clear_screen();
        c.write_line("banner");
        c.GOTOXY(35, 12);
        c.write("x");
        c.write_line();
        c.ONCURSOR();
    }
    EXPECT_EQ(sink.bytes(), "\x1b[?25l\x1b[H\x1b[2Jbanner\x1b[K\n\x1b[12;35Hx\x1b[K\n\x1b[?25h");
}

TEST(ConsoleTerminal, TextClearsTheRestOfItsRow) {
    const std::string old_line = "User  15 " + std::string(36, 'N') + " 13 Dec 26 21:14:07  01";
    struct Case {
        const char* what;
        std::string text;
        std::string bytes;  // what the second line sends
    };
    const Case cases[] = {
        {"a short line over a longer one", "Changed   3 of  15 users.",
         "\x1b[15;1HChanged   3 of  15 users.\x1b[K\n"},
        {"a line to the right edge: the cursor waits on its last character", std::string(80, 'x'),
         "\x1b[15;1H" + std::string(80, 'x') + "\n"},
        {"an empty line clears nothing", "", "\x1b[15;1H\n"},
    };
    for (const Case& c : cases) {
        fakes::StringSink sink;
        fakes::FakeClock clock;
        board::Console console(sink, true, clock);
        console.GOTOXY(1, 15);
        console.write_line(old_line);
        console.flush();
        const std::size_t before = sink.bytes().size();
        console.GOTOXY(1, 15);
        console.write_line(c.text);
        console.flush();
        EXPECT_EQ(sink.bytes().substr(before), c.bytes) << c.what;
    }
    {
        // A partial line clears behind it as well; a counter drawn there clears nothing.
        fakes::StringSink sink;
        fakes::FakeClock clock;
        board::Console console(sink, true, clock);
        console.GOTOXY(10, 12);
        console.write("Processing user record ");
        console.counter(33, 12, 4, 7);
        console.finish_counter();
        console.flush();
        EXPECT_EQ(sink.bytes(), "\x1b[12;10HProcessing user record \x1b[K\x1b[12;33H   7");
    }
}

TEST(ConsoleTerminal, HiddenCursorIsShownWhenTheConsoleGoes) {
    fakes::StringSink terminal_sink;
    fakes::StringSink plain_sink;
    fakes::FakeClock clock;
    {
        board::Console terminal(terminal_sink, true, clock);
        board::Console plain(plain_sink, false, clock);
        terminal.OFFCURSOR();
        terminal.write("x");
        plain.OFFCURSOR();
        plain.write("x");
    }
    EXPECT_EQ(terminal_sink.bytes(), "\x1b[?25lx\x1b[K\x1b[?25h");
    EXPECT_EQ(plain_sink.bytes(), "x");
}

TEST(ConsoleTerminal, CounterIsPacedAndEndsWithItsFinalValue) {
    const std::string at = "\x1b[12;35H";
    {
        // The clock stands still: the first value and the final one are drawn, nothing between.
        fakes::StringSink sink;
        fakes::FakeClock clock;
        board::Console c(sink, true, clock);
        for (int n = 1; n <= 100000; ++n) c.counter(35, 12, 6, n);
        c.finish_counter();
        c.write_line();
        c.flush();
        EXPECT_EQ(sink.bytes(), at + "     1" + at + "100000\n");
    }
    {
        // One millisecond per line over 100 seconds: redrawn as time passes, at most about
        // 20 times a second, and the last thing drawn is the final value.
        fakes::StringSink sink;
        fakes::FakeClock clock;
        board::Console c(sink, true, clock);
        for (int n = 1; n <= 100000; ++n) {
            c.counter(35, 12, 6, n);
            ++clock.ms;
        }
        c.finish_counter();
        c.write_line();
        c.flush();
        const std::size_t draws = occurrences(sink.bytes(), at);
        EXPECT_GT(draws, 2u);
        EXPECT_LE(draws, 100u * 20u + 2u);
        const std::string tail = at + "100000\n";
        ASSERT_GE(sink.bytes().size(), tail.size());
        EXPECT_EQ(sink.bytes().substr(sink.bytes().size() - tail.size()), tail);
    }
    {
        // Set seldom, a chunk of 2000 lines every 100 ms: every value is drawn, since 50 ms
        // have passed each time; set as often without the clock moving, none between.
        fakes::StringSink sink;
        fakes::FakeClock clock;
        board::Console c(sink, true, clock);
        std::string expected;
        for (int n = 2000; n <= 20000; n += 2000) {
            if (n > 2000) clock.ms += 100;
            c.counter_seldom(35, 12, 6, n);
            expected += at + board::right_aligned(n, 6);
        }
        for (int n = 22000; n <= 40000; n += 2000) c.counter_seldom(35, 12, 6, n);
        c.finish_counter();
        c.flush();
        EXPECT_EQ(sink.bytes(), expected + at + " 40000");
    }
    {
        // Text after the counter first shows the value not yet drawn.
        fakes::StringSink sink;
        fakes::FakeClock clock;
        board::Console c(sink, true, clock);
        c.counter(35, 12, 6, 1);
        c.counter(35, 12, 6, 2);
        c.write_line("Maximum");
        c.flush();
        EXPECT_EQ(sink.bytes(), at + "     1" + at + "     2Maximum\x1b[K\n");
    }
}

TEST(ConsoleGlyphs, CodePage437) {
    struct Case {
        unsigned char byte;
        const char* utf8;
    };
    const Case cases[] = {
        {0x01, "\u263A"}, {0x07, "\u2022"}, {0x08, "\u25D8"}, {0x09, "\u25CB"}, {0x0A, "\u25D9"},
        {0x0D, "\u266A"}, {0x1A, "\u2192"}, {0x1B, "\u2190"}, {0x1F, "\u25BC"}, {0x7F, "\u2302"},
        {0x80, "\u00C7"}, {0x9B, "\u00A2"}, {0xB0, "\u2591"}, {0xC4, "\u2500"}, {0xDB, "\u2588"},
        {0xE1, "\u00DF"}, {0xE3, "\u03C0"}, {0xFB, "\u221A"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
        {'A', "A"},       {' ', " "},       {'~', "~"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board::cp437_to_utf8(std::string(1, static_cast<char>(c.byte))), c.utf8)
            << "byte " << static_cast<int>(c.byte);
    }

    // Every control code becomes a glyph of its own, with no control byte left in it.
    std::set<std::string> glyphs;
    for (int code = 1; code <= 127; code = (code == 31 ? 127 : code + 1)) {
        const std::string glyph = board::cp437_to_utf8(std::string(1, static_cast<char>(code)));
        for (unsigned char b : glyph) {
            EXPECT_TRUE(b >= 0x80) << "code " << code;
        }
        glyphs.insert(glyph);
    }
    EXPECT_EQ(glyphs.size(), 32u);
}

TEST(ConsoleGlyphs, LogBytesCannotDriveTheTerminal) {
    for (bool terminal : {false, true}) {
        fakes::StringSink sink;
        fakes::FakeClock clock;
        {
            board::Console c(sink, terminal, clock);
            c.write("\xb0\xb0");
            c.GOTOXY(5, 1);  // columns count bytes of the board's text, not bytes of UTF-8
            c.write_line("\x1b[2J\x07\r\n|");
        }
        const std::string expected_tail = "\u2591\u2591";
        const std::string shown = sink.bytes();
        const std::string gap = terminal ? "\x1b[K\x1b[1;5H" : "  ";
        const std::string end = terminal ? "\x1b[K\n" : "\n";
        EXPECT_EQ(shown, expected_tail + gap + "\u2190[2J\u2022\u266A\u25D9|" + end)
            << (terminal ? "terminal" : "transcript");
    }
}

}  // namespace
