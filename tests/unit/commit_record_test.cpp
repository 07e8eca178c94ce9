// The commit record's codec: a round trip of any bytes, and no record from a cut or changed one.
#include "common/commit_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Round-trips commit records through encode and decode, then shows that shortened, lengthened or
// altered bytes decode to nothing. The records are built in memory from seeded identities, so
// different seeds make a mixed-up field show in the field-by-field comparison. A last test turns
// full paths into names relative to a directory and back again.
board::FileIdentity identity(std::uint64_t seed) {
    board::FileIdentity id;
    id.present = true;
    id.device = 0x0102030405060708ULL ^ seed;
    id.inode = 0xF0E0D0C0B0A09080ULL + seed;
    id.size = 180 * seed;
    // Negative on purpose, as for times before the epoch: seed 3 gives -4, so the sign has to
    // survive the encoding.
    id.seconds = -1 - static_cast<std::int64_t>(seed);
    id.nanoseconds = 999999999;
    return id;
}

board::CommitRecord sample() {
    std::string every_byte;
    // An int counter reaches 256 and ends the loop; an 8-bit one could not. The string includes
    // NUL and newline, so a codec that stops at either fails.
    for (int c = 0; c < 256; ++c) every_byte += static_cast<char>(c);
    board::CommitRecord r;
    r.directory = identity(1);
    r.steps.push_back({"USER.BBS", ".USER.BBS.~board-temporary~abcdefn",
                       ".USER.BBS.~board-temporary~ABCDEFk", identity(2), identity(3)});
    // The awkward step: a leading dash, a newline and a trailing space in one name, an empty kept
    // name, and a default identity beside a filled one.
    r.steps.push_back({"-odd name\nwith a newline ", every_byte, "", board::FileIdentity{},
                       identity(4)});
    r.has_log = true;
    r.log = "/var/log/max\n.log";
    r.log_line = "# 12 Aug 14:03:07 TLWK 3 Users out of 5 were changed to Area 01";
    r.log_before = identity(5);
    return r;
}

bool same(const board::CommitRecord& a, const board::CommitRecord& b) {
    // The step counts are compared before the loop, which indexes both vectors by the size of the
    // first.
    if (!(a.directory == b.directory) || a.steps.size() != b.steps.size() ||
        a.has_log != b.has_log || a.log != b.log || a.log_line != b.log_line ||
        !(a.log_before == b.log_before)) {
        return false;
    }
    for (std::size_t i = 0; i < a.steps.size(); ++i) {
        const board::CommitStep& x = a.steps[i];
        const board::CommitStep& y = b.steps[i];
        if (x.target != y.target || x.fresh != y.fresh || x.kept != y.kept ||
            !(x.before == y.before) || !(x.after == y.after)) {
            return false;
        }
    }
    return true;
}

TEST(CommitRecord, AnyBytesOfANameComeBackAsTheyWere) {
    const board::CommitRecord r = sample();
    const std::optional<board::CommitRecord> back = board::decode(board::encode(r));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(same(*back, r));

    board::CommitRecord plain;  // no steps, no log
    const std::optional<board::CommitRecord> empty = board::decode(board::encode(plain));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(same(*empty, plain));
}

TEST(CommitRecord, ARecordCutAtAnyByteIsNoRecord) {
    const std::string bytes = board::encode(sample());
    // The full length is left out of the loop because it is the one prefix that must decode.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_FALSE(board::decode(bytes.substr(0, n)).has_value()) << "cut to " << n;
    }
    // One surplus byte after a whole record also makes it invalid, so trailing data is not
    // ignored.
    EXPECT_FALSE(board::decode(bytes + '\0').has_value());
}

TEST(CommitRecord, ARecordWithAnyByteChangedIsNoRecord) {
    const std::string bytes = board::encode(sample());
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // No mask is zero, so the byte really changes: 0x41 becomes 0x40, 0xC1 or 0xBE.
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string changed = bytes;
            changed[at] = static_cast<char>(changed[at] ^ flip);
            EXPECT_FALSE(board::decode(changed).has_value()) << "byte " << at;
        }
    }
}

TEST(CommitRecord, NamesAreStoredRelativeToTheRecordsDirectory) {
    const struct {
        const char* dir;
        const char* path;
        const char* stored;
    } cases[] = {
        {"/board", "/board/USER.BBS", "USER.BBS"},
        {"/board", "/board/sub/TALWICK.RPT", "sub/TALWICK.RPT"},
        {"/board", "/boarding/USER.BBS", "/boarding/USER.BBS"},
        {"/board", "/var/log/max.log", "/var/log/max.log"},
        {"/board", "/board", "/board"},
    };
    // Both directions are checked. /boarding shares only leading letters with /board, so its path
    // stays absolute, as does the directory itself.
    for (const auto& c : cases) {
        EXPECT_EQ(board::relative_name(c.dir, c.path), c.stored) << c.path;
        EXPECT_EQ(board::stored_name(c.dir, c.stored), c.path) << c.path;
    }
}

}  // namespace
