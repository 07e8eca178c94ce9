// Little-endian integers and counted text fields.
#include "common/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

// Compares whole arrays with literal bytes, so the layout itself is pinned and not just a round
// trip: 400 is 1 * 256 + 144, stored as 144, 1, 0, 0. Text fields are a length byte followed by up
// to the maximum of characters, hence six bytes for a maximum of 5.
TEST(Bytes, IntegersAreLittleEndianOnAnyHost) {
    std::array<std::uint8_t, 4> b{};
    board::put_i32(b.data(), 400);
    EXPECT_EQ(b, (std::array<std::uint8_t, 4>{144, 1, 0, 0}));
    board::put_i32(b.data(), -2);
    EXPECT_EQ(b, (std::array<std::uint8_t, 4>{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(board::get_i32(b.data()), -2);
    // The same four bytes read unsigned: 2^32 - 2.
    EXPECT_EQ(board::get_u32(b.data()), 0xFFFFFFFEu);

    const std::array<std::uint8_t, 4> mixed{0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(board::get_u32(mixed.data()), 0x12345678u);
    EXPECT_EQ(board::get_u16(mixed.data()), 0x5678u);

    std::array<std::uint8_t, 2> w{};
    board::put_i16(w.data(), -32768);
    EXPECT_EQ(w, (std::array<std::uint8_t, 2>{0x00, 0x80}));
    EXPECT_EQ(board::get_i16(w.data()), -32768);
    board::put_u16(w.data(), 0xBEEF);
    EXPECT_EQ(w, (std::array<std::uint8_t, 2>{0xEF, 0xBE}));
}

TEST(Bytes, CountedTextFields) {
    std::array<std::uint8_t, 6> field;
    // Filled with a non-zero byte first, so the two zeros after "ABC" show that put_counted clears
    // the unused tail.
    field.fill(0xAA);
    board::put_counted(field.data(), 5, "ABC");
    EXPECT_EQ(field, (std::array<std::uint8_t, 6>{3, 'A', 'B', 'C', 0, 0}));
    EXPECT_EQ(board::get_counted(field.data(), 5), "ABC");

    board::put_counted(field.data(), 5, "ABCDEFG");  // cut to the field's maximum
    EXPECT_EQ(field, (std::array<std::uint8_t, 6>{5, 'A', 'B', 'C', 'D', 'E'}));

    // A length byte above the maximum (a damaged file) reads as the maximum.
    const std::array<std::uint8_t, 6> damaged{200, 'V', 'W', 'X', 'Y', 'Z'};
    EXPECT_EQ(board::get_counted(damaged.data(), 5), "VWXYZ");
    const std::array<std::uint8_t, 6> empty{0, 'V', 'W', 'X', 'Y', 'Z'};
    // A zero length gives an empty text, whatever bytes follow it.
    EXPECT_EQ(board::get_counted(empty.data(), 5), "");
}

}  // namespace
