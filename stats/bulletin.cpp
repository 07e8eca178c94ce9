// The callers' bulletin, built as one string of code page 437 bytes.
#include "stats/bulletin.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>

#include "common/console.h"
#include "common/text.h"
#include "stats/change.h"

namespace stats {
namespace {

// Turns a Publication into one string of code page 437 bytes, each output line assembled by its
// own Line object. Text from outside goes through shown_text before it is measured or printed, and
// since one byte is one screen column from then on, size() serves as the width everywhere.
// columns_for settles the widths once, and the heading and the area rows both pad to them. Colours
// are handed over in either mode, and Line drops them when the bulletin is plain, so both forms
// share one path.
constexpr const char* kLineEnd = "\r\n";
constexpr char kFullBlock = '\xDB';
constexpr char kHalfBlock = '\xDD';  // left half
constexpr char kSingleRule = '\xC4';
constexpr char kDoubleRule = '\xCD';

constexpr std::size_t kRankWidth = 3;
constexpr std::size_t kShareWidth = 6;  // "100.0%"
constexpr std::size_t kGap = 2;
// Names are cut to this before they are measured, so one long name cannot take the bar's room.
constexpr std::size_t kNameMax = 20;
// Names are shortened until the bar has at least this many columns, or until they are down to 4.
constexpr std::size_t kBarMin = 8;

// Colours of the ANSI bulletin (SGR parameters).
constexpr const char* kTitleColour = "1;37";
constexpr const char* kRuleColour = "1;34";  // bright: dark blue is hard to read on black
constexpr const char* kHeadColour = "0;36";
constexpr const char* kRankColour = "0;37";
constexpr const char* kNameColour = "1;33";
constexpr const char* kCountColour = "0;37";
constexpr const char* kBarColour = "1;36";
constexpr const char* kTextColour = "0;32";
constexpr const char* kTotalColour = "1;37";

// A name or description with every byte a terminal would act on replaced, and its trailing
// blanks removed.
std::string shown_text(std::string_view text, std::size_t max) {
    // The cut comes first and each bad byte is replaced by exactly one "?", so the result is never
    // longer than `max`. Trimming comes last because the cut itself can leave a blank at the end.
    std::string out;
    for (char c : text.substr(0, std::min(text.size(), max))) {
        // Where char is signed, bytes from 0x80 up would be negative, compare below 0x20 and turn
        // into "?". As unsigned they pass through as code page 437 glyphs.
        const auto b = static_cast<unsigned char>(c);
        out.push_back(b < 0x20 || b == 0x7F ? '?' : c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// UTF-8 text (the --title of the command line) in code page 437: each character as the byte
// whose glyph it is, a character the code page lacks as "?".
std::string cp437_of_utf8(std::string_view utf8) {
    // Built on the first call and kept: the 128 high bytes are each converted to UTF-8 and the
    // pairs stored the other way round. ASCII needs no table and is handled in the loop below.
    static const std::map<std::string, char> kGlyphs = [] {
        std::map<std::string, char> glyphs;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char byte = static_cast<char>(b);
            glyphs.emplace(board::cp437_to_utf8(std::string_view(&byte, 1)), byte);
        }
        return glyphs;
    }();
    std::string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        // The lead byte alone gives the length. A stray continuation byte (0x80 to 0xBF) counts as
        // one byte and becomes "?" below, so the loop always moves on.
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 1;
        // substr stops at the end of the text, so a sequence cut short there gives a shorter key,
        // which is not found and becomes a single "?". A whole one such as C3 A9 (e acute) is
        // looked up as two bytes and gives one.
        const std::string character(utf8.substr(at, length));
        at += length;
        if (length == 1) {
            out.push_back(lead >= 0x20 && lead < 0x7F ? static_cast<char>(lead) : '?');
            continue;
        }
        const auto found = kGlyphs.find(character);
        out.push_back(found != kGlyphs.end() ? found->second : '?');
    }
    return out;
}

// Pads but never cuts: text longer than `width` comes back whole and pushes the rest of its line
// to the right, so callers cut first.
std::string left(std::string_view text, std::size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

std::string right(std::string_view text, std::size_t width) {
    std::string out;
    if (text.size() < width) out.assign(width - text.size(), ' ');
    out += text;
    return out;
}

std::size_t digits(std::int64_t value) { return board::INT_TO_STR(value).size(); }

// One line of the bulletin, its pieces coloured when the bulletin is for ANSI terminals.
class Line {
  public:
    explicit Line(bool ansi) : ansi_(ansi) {}
    // Writes a sequence only when the colour changes. Text given without a colour keeps the one in
    // effect, which does not show on blanks. Colours are compared as pointers, so pass the
    // constants above; equal text at another address costs only a repeated sequence.
    Line& add(std::string_view text, const char* colour = nullptr) {
        if (ansi_ && colour != nullptr && !text.empty() && colour != current_) {
            bytes_ += "\x1b[";
            bytes_ += colour;
            bytes_ += 'm';
            current_ = colour;
        }
        bytes_ += text;
        return *this;
    }
    // Call this once per line, as it adds the line end to the stored bytes. The reset comes before
    // CR LF so that no colour runs on into the next line.
    std::string end() {
        if (ansi_ && current_ != nullptr) bytes_ += "\x1b[0m";
        bytes_ += kLineEnd;
        return bytes_;
    }

  private:
    bool ansi_;
    const char* current_ = nullptr;
    std::string bytes_;
};

struct Columns {
    // The starting widths are those of the heads "Area", "Entries" and "Callers", so a column is
    // never narrower than its head.
    std::size_t name = 4;
    std::size_t entries = 7;
    std::size_t callers = 7;
    std::size_t change = 0;  // 0: no period before, no column
    std::size_t bar = 0;
};

Columns columns_for(const Publication& publication) {
    Columns c;
    // The total is printed in the same column as the areas' callers, so it is measured with them.
    std::int64_t most_callers = publication.callers;
    for (const PublishedArea& area : publication.top) {
        c.name = std::max(c.name, shown_text(area.area, kNameMax).size());
        most_callers = std::max(most_callers, area.callers);
    }
    // Only the total is measured here: an area's entries are a share of it and need no more
    // digits.
    c.entries = std::max(c.entries, digits(publication.entries));
    c.callers = std::max(c.callers, digits(most_callers));
    if (!publication.before_first.empty()) {
        c.change = 6;  // "Change"
        for (const PublishedArea& area : publication.top)
            c.change = std::max(c.change, change_sign(area.entries, area.previous).size());
    }
    // Captures by reference, so each call sees the current c.name while the loop below shrinks it.
    // The last gap stands before the bar. With a name of 20, counts of 7 and no change column the
    // sum is 53, which leaves 26 columns for the bar; a change column of 6 and its gap bring that
    // down to 18.
    auto fixed = [&] {
        return kRankWidth + kGap + c.name + kGap + c.entries + kGap + c.callers + kGap +
               kShareWidth + kGap + (c.change > 0 ? c.change + kGap : 0);
    };
    // Very wide counts take their room from the names first.
    while (fixed() + kBarMin > kBulletinWidth && c.name > 4) --c.name;
    // The subtraction is unsigned, so without the test a line already too wide would wrap round to
    // a huge bar width.
    c.bar = fixed() < kBulletinWidth ? kBulletinWidth - fixed() : 0;
    return c;
}

// Lengths are counted in half columns to double the resolution: 7 halves give three full blocks
// and one half block, 4 columns in all.
std::string bar(std::int64_t entries, std::int64_t most, std::size_t width) {
    const int halves = bar_halves(entries, most, static_cast<int>(width));
    std::string out(static_cast<std::size_t>(halves / 2), kFullBlock);
    if (halves % 2 != 0) out.push_back(kHalfBlock);
    return out;
}

}  // namespace

std::string render_bulletin(const Publication& publication, const BulletinOptions& options) {
    const bool ansi = options.ansi;
    std::string out;

    // Gives only the blanks on the left, so no line gains trailing ones. A title of 13 columns
    // gets (79 - 13) / 2 = 33; text as wide as the bulletin or wider gets none.
    auto centred = [](std::size_t width) {
        return std::string(width < kBulletinWidth ? (kBulletinWidth - width) / 2 : 0, ' ');
    };
    if (!publication.title.empty()) {
        // Converted before it is cut, so the limit counts characters on the screen and cannot
        // split a UTF-8 sequence.
        const std::string board_name = shown_text(cp437_of_utf8(publication.title), kBulletinWidth);
        out += Line(ansi).add(centred(board_name.size())).add(board_name, kTitleColour).end();
    }
    std::string title = "Echo area use";
    const std::string period = period_text(publication);
    if (!period.empty()) title += " " + period;
    const std::string indent = centred(title.size());
    out += Line(ansi).add(indent).add(title, kTitleColour).end();
    out += Line(ansi).add(indent).add(std::string(title.size(), kDoubleRule), kRuleColour).end();
    out += kLineEnd;

    const std::string blanks(kGap, ' ');
    if (publication.top.empty()) {
        out += Line(ansi).add(blanks).add("No area was entered in this period.", kTextColour).end();
    } else {
        const Columns c = columns_for(publication);
        out += Line(ansi)
                   .add(right("#", kRankWidth), kHeadColour)
                   .add(blanks + left("Area", c.name) + blanks + right("Entries", c.entries) +
                        blanks + right("Callers", c.callers) + blanks + right("Share", kShareWidth) +
                        (c.change > 0 ? blanks + right("Change", c.change) : ""))
                   .end();
        const std::string rule(kBulletinWidth, kSingleRule);
        out += Line(ansi).add(rule, kRuleColour).end();

        // Bars are drawn against the first area, which relies on `top` having the most entered
        // area first.
        const std::int64_t most = publication.top.front().entries;
        const std::string description_indent(kRankWidth + kGap, ' ');
        int rank = 0;
        for (const PublishedArea& area : publication.top) {
            Line line(ansi);
            // The name is cut again, to c.name, because columns_for may have made the column
            // narrower than kNameMax.
            line.add(board::right_aligned(++rank, kRankWidth), kRankColour)
                .add(blanks)
                .add(left(shown_text(area.area, c.name), c.name), kNameColour)
                .add(blanks + board::right_aligned(area.entries, c.entries) + blanks +
                         board::right_aligned(area.callers, c.callers) + blanks +
                         right(share_text(area.entries, publication.entries), kShareWidth),
                     kCountColour);
            if (c.change > 0) {
                line.add(blanks).add(right(change_sign(area.entries, area.previous), c.change),
                                     kCountColour);
            }
            const std::string bar_text = bar(area.entries, most, c.bar);
            // The gap is added only together with a bar, so a row without one does not end in
            // blanks.
            if (!bar_text.empty()) line.add(blanks).add(bar_text, kBarColour);
            out += line.end();
            // The indent of 5 leaves 74 columns for the description; what goes beyond is cut, not
            // wrapped.
            const std::string description =
                shown_text(area.description, kBulletinWidth - description_indent.size());
            if (!description.empty()) {
                out += Line(ansi).add(description_indent).add(description, kTextColour).end();
            }
        }

        out += Line(ansi).add(rule, kRuleColour).end();
        out +=
            Line(ansi)
                .add(std::string(kRankWidth, ' ') + blanks)
                .add(left("Total", c.name) + blanks +
                         board::right_aligned(publication.entries, c.entries) + blanks +
                         board::right_aligned(publication.callers, c.callers) + blanks +
                         right(share_text(publication.entries, publication.entries), kShareWidth),
                     kTotalColour)
                .end();
        out += kLineEnd;
        out +=
            Line(ansi)
                .add(blanks)
                .add("Areas entered: " + board::INT_TO_STR(publication.areas) + ", shown: " +
                         board::INT_TO_STR(static_cast<std::int64_t>(publication.top.size())) + ".",
                     kTextColour)
                .end();
        if (c.change > 0) {
            out += Line(ansi)
                       .add(blanks)
                       .add("Change: entries against those from " +
                                day_text(publication.before_first) + " to " +
                                day_text(publication.before_last) + ".",
                            kTextColour)
                       .end();
        }
    }
    // Outside the branch above, so a bulletin without areas also says when it was made.
    if (!publication.updated.empty()) {
        out += Line(ansi)
                   .add(blanks)
                   .add("Updated " + moment_text(publication.updated) + ".", kTextColour)
                   .end();
    }
    return out;
}

}  // namespace stats
