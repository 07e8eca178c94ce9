// The user record codec, the reset rules and the user line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "morvane/user.h"

namespace {

using morvane::USR;

// A record whose every byte differs from its neighbours, with the named fields set and the
// record length byte 9 (180-byte records).
USR record(const std::string& name, const std::string& ldate, const char msg[2],
            const char files[2] = "\xEE\xEF") {
    std::uint8_t bytes[morvane::kUsrLength];
    // 37 is odd, so i * 37 modulo 256 gives no value twice within 256 bytes: byte 0 is 11, byte 1
    // is 48, byte 7 is 270 - 256 = 14. A byte moved or swapped by the codec therefore shows.
    for (std::size_t i = 0; i < sizeof bytes; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    bytes[morvane::kStructLenOffset] = 9;
    // No code 0 is added: after a shorter name the pattern bytes stay, and a longer one is cut so
    // that it cannot run past its 36 bytes.
    std::memcpy(bytes + 0, name.data(), std::min<std::size_t>(name.size(), 36));
    // LDATE fills bytes 142 to 160; the cut at 19 keeps a longer text off the byte after it.
    std::memcpy(bytes + 142, ldate.data(), std::min<std::size_t>(ldate.size(), 19));
    // Copied byte by byte, so an area of two zero codes works too. The digits are given in stored
    // order, "10" being area 01.
    bytes[136] = static_cast<std::uint8_t>(msg[0]);
    bytes[137] = static_cast<std::uint8_t>(msg[1]);
    bytes[172] = static_cast<std::uint8_t>(files[0]);
    bytes[173] = static_cast<std::uint8_t>(files[1]);
    return USR::DecodeFrom(bytes);
}

// Without a file area DOFILEAREA keeps its default, as when no -F is given, and the file area
// bytes must then be left alone.
morvane::Settings reset_to(const char* msg, const char* file = nullptr) {
    morvane::Settings s;
    s.RESETMSGAREA = msg;
    if (file != nullptr) {
        s.RESETFILEAREA = file;
        s.DOFILEAREA = true;
    }
    return s;
}

// Every byte but those at `allowed` offsets is as in `before`.
void expect_only_changed(const USR& before, const USR& after,
                         std::initializer_list<std::size_t> allowed) {
    // Allowed bytes are skipped, not required to differ, so the callers check the message and file
    // area bytes themselves.
    for (std::size_t i = 0; i < morvane::kUsrLength; ++i) {
        if (std::find(allowed.begin(), allowed.end(), i) != allowed.end()) continue;
        EXPECT_EQ(before.bytes[i], after.bytes[i]) << "byte " << i;
    }
}

// The bytes count down from 255, so they differ from one another. Those that no field names must
// come back too, or rewriting a record would change data that has nothing to do with the reset.
TEST(MorvaneUserRecord, EncodeGivesBackEveryByteDecoded) {
    std::uint8_t in[morvane::kUsrLength];
    for (std::size_t i = 0; i < sizeof in; ++i) in[i] = static_cast<std::uint8_t>(255 - i);
    std::uint8_t out[morvane::kUsrLength + 1];
    out[morvane::kUsrLength] = 0x5A;  // nothing is written past the record
    USR::DecodeFrom(in).EncodeTo(out);
    EXPECT_EQ(std::memcmp(in, out, morvane::kUsrLength), 0);
    EXPECT_EQ(out[morvane::kUsrLength], 0x5A);
}

// An area is stored with its digits swapped: reset area "37" is written as the bytes '7' and '3'.
// The stored pair is compared with that form, and a difference in at least one byte leads to a
// write and a count. The file area does not decide anything by itself: it is written only when the
// message area changes and a file area was given.
TEST(MorvaneUserRecord, ChangeLastReadArea) {
    struct Case {
        const char* msg_bytes;  // MSG byte 1, byte 2
        const char* reset_msg;
        const char* reset_file;  // nullptr: no -F
        const char* msg_after;
        const char* files_after;
        int counted;
    } cases[] = {
        {"10", "01", nullptr, "10", "\xEE\xEF", 0},  // area 01 already
        {"01", "01", nullptr, "10", "\xEE\xEF", 1},  // area 10 becomes 01
        {"73", "37", nullptr, "73", "\xEE\xEF", 0},
        {"37", "37", nullptr, "73", "\xEE\xEF", 1},
        {"\0\0", "00", nullptr, "00", "\xEE\xEF", 1},
        {"00", "00", nullptr, "00", "\xEE\xEF", 0},
        {"01", "01", "05", "10", "50", 1},        // file area reset with the message area
        {"10", "01", "05", "10", "\xEE\xEF", 0},  // nothing at all when the area is right
        {"11", "01", "99", "10", "99", 1},        // only byte 2 differs
        {"00", "01", "42", "10", "24", 1},        // only byte 1 differs
    };
    for (const Case& c : cases) {
        // Printed as a C string, so the row of two zero codes shows an empty msg.
        SCOPED_TRACE(testing::Message() << "msg " << c.msg_bytes << " reset " << c.reset_msg);
        const USR before = record("A CALLER", " 5 Aug 91", c.msg_bytes);
        USR user = before;
        // Starting at 7 shows that the count is added to, not set.
        std::int64_t count = 7;
        morvane::CHANGELASTREADAREA(user, reset_to(c.reset_msg, c.reset_file), count);
        EXPECT_EQ(count, 7 + c.counted);
        EXPECT_EQ(user.field(morvane::kMsgField), std::string_view(c.msg_after, 2));
        EXPECT_EQ(user.field(morvane::kFilesField), std::string_view(c.files_after, 2));
        expect_only_changed(before, user, {136, 137, 172, 173});
    }
}

// The first nine bytes of LDATE are compared with the two date texts, so a time after them does
// not matter. The stored "01" is area 10, which differs from reset area 01: a matching date must
// therefore change the record and count 1, and any other date must do neither.
TEST(MorvaneUserRecord, CheckByDate) {
    const std::string yesterday = " 4 Aug 91";
    const std::string today = " 5 Aug 91";
    struct Case {
        std::string ldate;
        bool reset;
    } cases[] = {
        {" 5 Aug 91 14:03:07", true},
        {" 4 Aug 91 23:59:00", true},
        {" 5 Aug 91", true},
        {"05 Aug 91 14:03:07", true},  // the board's zero-padded form of the same day
        {"04 Aug 91 23:59:00", true},
        {"05 Aug 91", true},
        {"005 Aug 91", false},
        {"0 5 Aug 91", false},
        {"05 aug 91 10:00:00", false},
        {"03 Aug 91 10:00:00", false},
        {"06 Aug 91 10:00:00", false},
        {"15 Aug 91 10:00:00", false},
        {"O5 Aug 91 10:00:00", false},  // a letter O, not a zero
        {std::string(1, '\0') + "5 Aug 91", false},
        {" 3 Aug 91 10:00:00", false},
        {" 5 aug 91 10:00:00", false},  // no case folding
        {" 5 Aug 92 10:00:00", false},
        {"5 Aug 91  10:00:00", false},  // no trimming
        {std::string(" 5 Aug 9\0", 9), false},
        {std::string("\0 5 Aug 91", 10), false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ldate '" + c.ldate + "'");
        std::string ldate = c.ldate;
        // Fills all 19 bytes, so that no pattern byte from record() is left in LDATE; the empty
        // row becomes a field of zero codes.
        ldate.resize(19, '\0');
        const USR before = record("A CALLER", ldate, "01");
        USR user = before;
        std::int64_t count = 0;
        morvane::CHECKBYDATE(user, yesterday, today, reset_to("01", "05"), count);
        EXPECT_EQ(count, c.reset ? 1 : 0);
        EXPECT_EQ(user.field(morvane::kMsgField), c.reset ? "10" : "01");
        // File area 05 is stored as "50"; without a reset the default bytes from record() remain.
        EXPECT_EQ(user.field(morvane::kFilesField), c.reset ? "50" : "\xEE\xEF");
        expect_only_changed(before, user, {136, 137, 172, 173});
    }
}

// The two dates are passed in as texts, so the step from 29 February to 1 March is tested without
// a clock.
TEST(MorvaneUserRecord, CheckByDateAtTheStartOfMarch) {
    const std::string yesterday = "29 Feb 92";
    const std::string today = " 1 Mar 92";
    for (const char* ldate : {" 1 Mar 92 08:00:00", "01 Mar 92 08:00:00", "29 Feb 92 22:10:00"}) {
        USR user = record("A CALLER", ldate, "01");
        std::int64_t count = 0;
        morvane::CHECKBYDATE(user, yesterday, today, reset_to("01"), count);
        EXPECT_EQ(count, 1) << ldate;
    }
    // "029 Feb 92" shows that the zero takes the place of a blank and is not an extra digit; "01
    // Mar 91" has the right day and month but the wrong year.
    for (const char* ldate : {"28 Feb 92 22:10:00", "029 Feb 92", "01 Mar 91 08:00:00"}) {
        USR user = record("A CALLER", ldate, "01");
        std::int64_t count = 0;
        morvane::CHECKBYDATE(user, yesterday, today, reset_to("01"), count);
        EXPECT_EQ(count, 0) << ldate;
    }
}

// The allowance goes one way: the user's text may have '0' where the date text has a blank. "05
// Aug 91" matches " 5 Aug 91" because the first characters are that pair and the rest is equal.
// "02 Aug 91" fails against "12 Aug 91", where '0' meets '1', and " 5 Aug 91" fails against "05
// Aug 91", where the roles are reversed. The lengths must agree as well.
TEST(MorvaneUserRecord, SameDay) {
    struct Case {
        std::string user_date;  // the first 9 bytes of LDATE
        std::string date;       // a date text
        bool same;
    } cases[] = {
        {" 5 Aug 91", " 5 Aug 91", true},
        {"05 Aug 91", " 5 Aug 91", true},
        {"12 Aug 91", "12 Aug 91", true},
        {"10 Aug 91", "10 Aug 91", true},
        {"01 Jan 00", " 1 Jan 00", true},
        // Only the blank of a one-digit day may be a zero; nothing else about the text changes.
        {"010 Aug 9", "10 Aug 91", false},
        {"00 Aug 91", "10 Aug 91", false},
        {"02 Aug 91", "12 Aug 91", false},
        {" 5 Aug 91", "05 Aug 91", false},
        {"05 Aug 91", "05 Aug 91", true},
        {"05 Aug 91", " 5 Aug 92", false},
        {"05 AUG 91", " 5 Aug 91", false},
        {"05 Aug 91", " 5 Aug 9", false},
        {"05 Aug 9", " 5 Aug 9", true},
        {std::string(1, '\0') + "5 Aug 91", " 5 Aug 91", false},
        {std::string("05\0Aug 91", 9), " 5 Aug 91", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(morvane::same_day(c.user_date, c.date), c.same)
            << "'" << c.user_date << "' and '" << c.date << "'";
    }
}

// The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not end.
TEST(MorvaneUserRecord, OnlyLengthBytes0And9Are180ByteRecords) {
    for (int b = 0; b <= 255; ++b) {
        EXPECT_EQ(morvane::is_usr_layout(static_cast<std::uint8_t>(b)), b == 0 || b == 9) << b;
    }
    // Reads back the 9 that record() stored.
    const USR user = record("A CALLER", " 5 Aug 91", "01");
    EXPECT_EQ(user.STRUCT_LEN(), 9);
    EXPECT_EQ(morvane::other_layout_line("\\MAX\\USER.BBS", 12),
              "\\MAX\\USER.BBS is not a user file of 180-byte records (record length byte 12); "
              "nothing changed.");
    // The highest byte value must appear as 255, not as a negative number or a character.
    EXPECT_EQ(morvane::other_layout_line("USER.BBS", 255),
              "USER.BBS is not a user file of 180-byte records (record length byte 255); "
              "nothing changed.");
}

// The number is right-aligned in 3 places and grows beyond that, as 1234 shows. NAME ends at its
// first code 0 and is filled to 36 columns: "JOHN DOE" is 8 characters plus 28 blanks, and the x
// bytes behind the code 0 stay hidden. After one blank comes LDATE, also up to a code 0 but not
// filled, then two blanks and the area with its bytes swapped back, "21" showing as 12.
TEST(MorvaneUserRecord, UserLine) {
    struct Case {
        std::string name;   // the 36 bytes of NAME
        std::string ldate;  // the 19 bytes of LDATE
        const char* msg;
        std::int64_t number;
        std::string line;
    } cases[] = {
        {std::string("JOHN DOE\0xxxxxxxxxxxxxxxxxxxxxxxxxxx", 36),
         std::string(" 5 Aug 91 14:03:07\0", 19), "21", 7,
         "User   7 JOHN DOE" + std::string(28, ' ') + "  5 Aug 91 14:03:07  12"},
        // No code 0 in NAME: 35 characters shown, filled to 36; all 19 of LDATE shown.
        {std::string(36, 'N'), std::string("12 Aug 91 01:02:03X", 19), "01", 1234,
         "User 1234 " + std::string(35, 'N') + "  12 Aug 91 01:02:03X  10"},
        // An empty name and last-call field.
        {std::string(36, '\0'), std::string(19, '\0'), "73", 10,
         "User  10" + std::string(38, ' ') + "  37"},
        // Control codes stay as they are: the console shows them as glyphs.
        {std::string("\x1b[2J\0", 5) + std::string(31, 'q'),
         std::string("\x07\0", 2) + std::string(17, 'z'), "\x01\x02", 3,
         "User   3 \x1b[2J" + std::string(32, ' ') + " \x07  \x02\x01"},
    };
    // One string serves all the rows, so user_line must replace what is in it; text left from the
    // longer second row would show in the third.
    std::string line;
    for (const Case& c : cases) {
        const USR user = record(c.name, c.ldate, c.msg);
        morvane::user_line(user, c.number, line);
        EXPECT_EQ(line, c.line);
    }
}

}  // namespace
