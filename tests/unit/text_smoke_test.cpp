/*
 * Converts one known date, 08/12/1991, and expects day number 33460.
 */
#include <gtest/gtest.h>

#include "common/text.h"

TEST(TextSmoke, DayNumberOfAugust1991) {
    EXPECT_EQ(board::DATE_TO_JULIAN("08/12/1991", board::DATES::MMDDYYYY), 33460);
}
