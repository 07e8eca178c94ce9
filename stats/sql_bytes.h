// The bytes of a blob read in plain SQL, which has no function for that: the views over the
// history's packed rows (sessions.h, area_counts.h) use these, so that the sqlite3 shell reads
// every row.
#pragma once

// Every byte value once, in order: the place of a byte in it, less one, is the byte's value.
#define BYTE_VALUES                                                                                \
    "X'"                                                                                           \
    "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D" \
    "2E2F303132333435363738393A3B3C3D3E3F404142434445464748494A4B4C4D4E4F505152535455565758595A5B" \
    "5C5D5E5F606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F80818283848586878889" \
    "8A8B8C8D8E8F909192939495969798999A9B9C9D9E9FA0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7" \
    "B8B9BABBBCBDBEBFC0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDFE0E1E2E3E4E5" \
    "E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF'"
// The value of the byte at `at` (from 1) of the blob `blob` (SQL expressions).
#define SQL_BYTE(blob, at) "(instr(" BYTE_VALUES ", substr(" blob ", " at ", 1)) - 1)"
