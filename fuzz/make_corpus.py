#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target into fuzz/corpus/<target>/.

The seeds are the inputs the tests use: the log lines of every rule, the data files of both
layouts, user files as the end-to-end tests make them; each with the choice bytes its target
reads first. Run it again after changing a target's input layout.
"""
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def fnv1a(data):
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def with_threads(data):
    """The input with a last line of dashes long enough for the target to pick worker threads
    (a hash of the whole input that 32 divides; the first byte must not have bit 6, a pipe)."""
    n = 0
    while fnv1a(data + b"-" * n) % 32 != 0:
        n += 1
    return data + b"-" * n


# ---- log_lines: read size, sysop name and month, prefilled slots; then the log.
RULES = [
    b"+ 12 Aug 14:00:00 MAX  John Doe calling (1:2/3) at 2400 baud",
    b"# 12 Aug 14:03:07 MAX  Msg.area 12",
    b"# 12 Aug 14:03:08 OPUS Msg.area   fidonews",
    b": 13 Aug 09:00:00 MAX  Msg.area SYSOP",
    b"+ 13 Aug 10:00:00 SXF1 Begin Aldo Quern",
    b"^ 13 Aug 10:01:00 SXF1  Area  LOCAL.CHAT",
    b"+ 13 Aug 10:02:00 SXF2 Begin Mary Smith",
    b"^ 13 Aug 10:03:00 OSXP  Area  OSXP.NEWS",
    b"= 14 Aug 11:00:00 BWMX Jane Roe entering The Blue Wave Mail door",
    b"+ 14 Aug 11:01:00 BWMX Bundled messages from".ljust(53) + b"LOCAL BASE 5",
    b"+ 14 Aug 11:02:00 BWMX Bundled messages from".ljust(53) + b"LOCAL BASE 12",
    b"+ 14 Aug 11:03:00 BWMX Bundled messages from".ljust(53) + b"NETMAIL",
    b"# 03 Dec 12:00:00 MAX  Msg.area c",
    b"# xx Zzz 12:00:00 MAX  Msg.area BADDATE",
]
write("log_lines", "rules_lf", bytes([3, 0, 0]) + b"\n".join(RULES) + b"\n")
write("log_lines", "rules_crlf", bytes([255, 0x70, 0]) + b"\r\n".join(RULES) + b"\r\n")
write("log_lines", "rules_cr_no_end", bytes([1, 2, 1]) + b"\r".join(RULES))

# Bit 4 of the third byte: the lines examined one by one rather than the reader's lines.
write("log_lines", "rules_lf_one_by_one", bytes([3, 0, 0x10]) + b"\n".join(RULES) + b"\n")
write("log_lines", "rules_crlf_one_by_one_threads",
      with_threads(bytes([0x85, 0x12, 0x19]) + b"\r\n".join(RULES) + b"\r\n"))
write("log_lines", "rules_lf_threads",
      with_threads(bytes([0x85, 0x12, 0x09]) + b"\n".join(RULES) + b"\n"))
write("log_lines", "sysop_session_ctrl_z",
      bytes([7, 0, 3]) + b"\n".join(RULES[4:6] + [b"\x1a"] + RULES[6:]) + b"\n")
write("log_lines", "full_table",
      bytes([5, 3, 200]) + b"\n".join([b"+ 12 Aug 14:00:00 MAX  Someone Else calling from far away",
                                        b"# 12 Aug 14:03:07 MAX  Msg.area NEWAREA",
                                        b"# 12 Aug 14:03:07 MAX  Msg.area SLOT 7"]) + b"\n")
write("log_lines", "long_line_and_junk",
      bytes([9, 0, 2]) + RULES[1] + b"x" * 300 + b"\r\n\x00\x01\xff\x1b[2J\n" + RULES[2] + b"\n")


# ---- data_file: flags (bit 0 -M, bit 1 quiet, bit 2 the other loader, month); then the file.
def newrec(name, first, last, old, new, length=None):
    n = name.ljust(13)[:13]
    return bytes([13 if length is None else length]) + n + struct.pack("<iihh", first, last, old, new)


def counted(text, n, length=None):
    return bytes([len(text) if length is None else length]) + text.ljust(n, b"\0")[:n]


def statrec(name, first, last, count):
    return counted(name, 13) + counted(first, 9) + counted(last, 9) + counted(count, 5)


HEADER = newrec(b"", 400, 0, 0, 0)
AREAS = [newrec(b"12", 33826, 0, 1, 1), newrec(b"FIDONEWS", 33826, 33830, 17, 3),
         newrec(b"sysop", 0, 0, 0, 0)]
write("data_file", "current_256_areas",
      bytes([0]) + HEADER + b"".join(newrec(b"AREA %d" % i, i, 0, i, 0) for i in range(256)))
write("data_file", "current_three", bytes([0]) + HEADER + b"".join(AREAS))
write("data_file", "current_keep_counts", bytes([1 | 8]) + HEADER + b"".join(AREAS))
write("data_file", "header_only", bytes([2]) + HEADER)
write("data_file", "current_part_record", bytes([0]) + HEADER + AREAS[0] + AREAS[1][:10])
write("data_file", "current_long_length_byte",
      bytes([0]) + HEADER + newrec(b"damaged", 1, 2, 3, 4, length=200))
OLD = [statrec(b"FIDONEWS", b"12 Aug 91", b"13 Aug 91", b"   42"),
       statrec(b"local.chat", b"01 Jan 80", b"   zzz   ", b" 4 2"),
       statrec(b"NETMAIL", b"12 Aug 05", b"         ", b"7")]
write("data_file", "older_three", bytes([0x10]) + b"".join(OLD))
write("data_file", "older_part_record", bytes([0]) + b"".join(OLD) + OLD[0][:20])
write("data_file", "older_256_areas",
      bytes([0]) + b"".join(statrec(b"AREA %d" % i, b"12 Aug 91", b"   zzz", b"1") for i in range(256)))
write("data_file", "older_as_current", bytes([4]) + b"".join(OLD[:2]))


# ---- user_pass: switches (-D -T -Q -F -L), -A value, -F value, year, month and day; records.
def user_record(seed, name, ldate, msg, files=b"\xee\xef"):
    r = bytearray((seed * 131 + i * 37 + 11) & 0xFF for i in range(180))
    r[161] = 0 if seed % 5 == 4 else 9  # the record length byte: 180-byte records

    def put(offset, width, text):
        r[offset:offset + min(width, len(text))] = text[:width]
        if len(text) < width:
            r[offset + len(text)] = 0

    put(0, 36, name)
    put(142, 19, ldate)
    r[136:138] = msg
    r[172:174] = files
    return bytes(r)


def user_file(count, dates=(b" 5 Aug 91 10:00:00",)):
    msgs = [b"10", b"21", b"73"]
    return b"".join(user_record(i, b"CALLER NUMBER %d" % (i + 1), dates[i % len(dates)], msgs[i % 3])
                    for i in range(count))


AUG5_1991 = [11, 228]  # year 1991, 5 August
write("user_pass", "plain", bytes([0, 1, 0] + AUG5_1991) + user_file(3))
write("user_pass", "incremental_with_file_area",
      bytes([1 | 8 | 16, 1, 5] + AUG5_1991) +
      user_file(6, [b" 5 Aug 91 10:00:00", b" 4 Aug 91 23:59:59", b"05 Aug 91", b" 3 Aug 91",
                    b" 5 Aug 91\0", b" 5\0Aug 91"]))
write("user_pass", "test_mode", bytes([2 | 4, 37, 0] + AUG5_1991) + user_file(30))
write("user_pass", "part_record", bytes([16, 1, 0] + AUG5_1991) + user_file(2) + b"\x01" * 100)
write("user_pass", "empty", bytes([0, 250, 250] + AUG5_1991))
write("user_pass", "incremental_zero_padded_day",
      bytes([1 | 16, 1, 0] + AUG5_1991) +
      user_file(6, [b"05 Aug 91 10:00:00", b"04 Aug 91", b"005 Aug 91", b"05 aug 91", b"03 Aug 91",
                    b" 5 Aug 91"]))
LONG = b"".join(user_record(i, b"CALLER %d" % i, b" 5 Aug 91", b"10") + bytes(60) for i in range(3))
write("user_pass", "records_of_240_bytes", bytes([16, 1, 0] + AUG5_1991) +
      bytes(b if i % 240 != 161 else 12 for i, b in enumerate(LONG)))
write("user_pass", "unknown_record_length", bytes([0, 1, 0] + AUG5_1991) +
      bytes(b if i != 161 else 180 for i, b in enumerate(user_file(2))))


# ---- import: sysop name and month, a period; then the log. Seeds: the rules' lines, odd names
# (a blank one, control bytes, code page 437 letters, names sharing talwick's slot), a log that
# starts inside a session and holds a stretch twice, and logs of the benchmark's generator.
write("import", "rules", bytes([0x70, 3]) + b"\n".join(RULES) + b"\n")
ODD = [
    b"+ 12 Aug 14:00:00 MAX  Ivo Marchetti calling (9600)",
    b": 12 Aug 14:03:07 MAX  Msg.area      ",
    b": 12 Aug 14:03:08 MAX  Msg.area \x01CTL\x1bX",
    b": 12 Aug 14:03:09 MAX  Msg.area K\x84SE",
    b": 12 Aug 14:03:10 MAX  Msg.area ",
    b": 12 Aug 14:03:11 MAX  Msg.area XYZSHARED_K",
    b": 12 Aug 14:03:12 MAX  Msg.area ABCSHARED_K",
    b"+ 12 Aug 15:00:00 MAX  Cora D\x84nn calling (9600)",
    b": 12 Aug 15:03:07 MAX  Msg.area",
    b": 12 Aug 15:03:09 MAX  Msg.area A",
    b"+ 12 Aug 16:00:00 MAX  Aldo Quern calling (local)",
    b": 12 Aug 16:00:09 MAX  Msg.area SYSOPS_ONLY",
]
write("import", "odd_names", bytes([0x70, 5]) + b"\n".join(ODD) + b"\n")
write("import", "inside_a_session_twice",
      bytes([0x81, 9]) + b"\r\n".join(ODD[3:7] + ODD + ODD[7:]) + b"\r\n")
GEN = os.path.join(HERE, "..", "bench", "gen.py")
for seed in (1, 2, 3):
    path = os.path.join(HERE, "corpus", "generated.log.tmp")
    subprocess.run([sys.executable, GEN, "log", path, "4000", "--seed", str(seed)], check=True)
    with open(path, "rb") as f:
        generated = f.read()
    os.remove(path)
    write("import", "generated_%d" % seed, bytes([0x70 + seed, seed * 37]) + generated)
