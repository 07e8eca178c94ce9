// The user file's record and the rules that set a caller's remembered areas back.
//
// The user file is a plain sequence of 180-byte records, no header, no trailer. A record is kept
// as its raw bytes: the rules set only MSG (and FILES), and every other byte, the ones beyond a
// text's end included, is written back exactly as it was read. Integers are little-endian;
// character fields are fixed arrays whose text ends at the first byte of code 0 or fills them.
//
//   field          offset width  type                use here
//   NAME                0    36  characters          shown on the user line
//   CITY               36    36  characters          carried
//   REALNAME           72    21  characters          carried
//   PHONE              93    15  characters          carried
//   LASTREAD_PTR      108     2  unsigned 16-bit     carried
//   TIMEREMAINING     110     2  unsigned 16-bit     carried
//   PWD               112    16  characters          carried
//   TIMES             128     2  unsigned 16-bit     carried
//   HELP              130     2  signed 16-bit       carried
//   TABS              132     2  unsigned 16-bit     carried
//   NULLS             134     2  unsigned 16-bit     carried
//   MSG               136     2  characters          last message area, digits swapped
//   BITS              138     1  unsigned 8-bit      carried
//   KEY               139     1  unsigned 8-bit      carried
//   PRIV              140     2  unsigned 16-bit     carried
//   LDATE             142    19  characters          last call; " 5 Aug 91" in bytes 1 to 9
//   STRUCT_LEN        161     1  unsigned 8-bit      the layout: record length / 20, 0 for 180
//   TIME              162     2  signed 16-bit       carried
//   FLAG              164     2  unsigned 16-bit     carried
//   UPLD              166     2  unsigned 16-bit     carried
//   DNLD              168     2  unsigned 16-bit     carried
//   DNLDL             170     2  unsigned 16-bit     carried
//   FILES             172     2  characters          last file area, digits swapped
//   WIDTH             174     1  unsigned 8-bit      carried
//   LEN               175     1  unsigned 8-bit      carried
//   CREDIT            176     2  signed 16-bit       carried
//   DEBIT             178     2  signed 16-bit       carried
//
// An area "37" is stored in MSG and FILES as the byte of "7" followed by the byte of "3".
//
// Later boards keep longer records (240, 460 bytes) in a file of the same name; STRUCT_LEN of
// the first record tells them apart: 0 (the older boards) and 9 are this layout, 12 and 23 are
// the longer ones. A file of another layout is never rewritten.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "morvane/settings.h"

namespace morvane {

inline constexpr std::size_t kUsrLength = 180;

// Offset and width of a field of the record.
struct UsrField {
    std::size_t offset;
    std::size_t width;
};
inline constexpr UsrField kNameField{0, 36};
inline constexpr UsrField kMsgField{136, 2};
inline constexpr UsrField kLdateField{142, 19};
inline constexpr UsrField kFilesField{172, 2};
inline constexpr std::size_t kStructLenOffset = 161;

// Longest name and last-call text the user line shows.
inline constexpr std::size_t kShownNameMax = 35;
inline constexpr std::size_t kShownDateMax = 19;

// One user record, as its 180 bytes.
struct USR {
    std::array<std::uint8_t, kUsrLength> bytes{};

    // Exactly kUsrLength bytes in, exactly kUsrLength bytes out.
    static USR DecodeFrom(const std::uint8_t* in);
    void EncodeTo(std::uint8_t* out) const;

    // The field's bytes as characters, all of them.
    std::string_view field(UsrField f) const {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()) + f.offset, f.width);
    }
    // The field's text: its characters up to the first byte of code 0, at most `max`.
    std::string_view text(UsrField f, std::size_t max) const;
    // Sets a two-byte area field to `area` ("01"): byte 1 its second character, byte 2 its first.
    void set_area(UsrField f, std::string_view area);
    // True when the area field holds `area` (its two characters swapped).
    bool has_area(UsrField f, std::string_view area) const;
    std::uint8_t STRUCT_LEN() const { return bytes[kStructLenOffset]; }
};

// True when a first record's STRUCT_LEN says the file holds 180-byte records: 0 or 9.
bool is_usr_layout(std::uint8_t STRUCT_LEN);

// The line that refuses a user file of another layout, named as the settings show it.
std::string other_layout_line(std::string_view USERBBSNAME, std::uint8_t STRUCT_LEN);

// True when a last-call text names the day of the date text `DATE` (" 5 Aug 91"): exactly, or,
// for a one-digit day, with "0" in place of the blank in front of it ("05 Aug 91"), the form the
// board writes for a date it had to make up and reads as the same day.
bool same_day(std::string_view USERDATE, std::string_view DATE);

// Resets the message area to RESETMSGAREA unless the record already has it; only then counts
// the record in `CHANGECOUNT` and, with DOFILEAREA, also resets the file area to RESETFILEAREA.
void CHANGELASTREADAREA(USR& USER, const Settings& settings, std::int64_t& CHANGECOUNT);

// Applies CHANGELASTREADAREA only when the first 9 bytes of LDATE, taken as they are, name the
// day of `YESTERDAY` or `TODAY` (each taken as at most 9 characters) by same_day.
void CHECKBYDATE(USR& USER, std::string_view YESTERDAY, std::string_view TODAY,
                 const Settings& settings, std::int64_t& CHANGECOUNT);

// The screen line of a record before its reset: "User", the record number, the name, the last
// call and the message area as it stood, in reading order. `out` is reused from line to line.
void user_line(const USR& USER, std::int64_t USERCOUNT, std::string& out);

}  // namespace morvane
