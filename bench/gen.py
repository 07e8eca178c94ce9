#!/usr/bin/env python3
"""Deterministic inputs for bench/run.

  gen.py log FILE SIZE [--areas N] [--seed S]   a board log of exactly SIZE bytes, CR LF
  gen.py users FILE COUNT [--seed S]            a user file of COUNT 180-byte records
  gen.py archive DIR YEARS [--areas N] [--seed S] [--start YYYY-MM] [--calls N] [--jobs J]
                                                a busy board's archive: one log a month,
                                                DIR/max-YYYYMM.log, YEARS years of them

The archive's dates advance day by day, each month's lines in the log of that month (a session
that runs past midnight at a month's end goes on in the next month's log). About N calls a day
(default 300) from a fixed population of callers, each with favourite areas, entering 3 to 15
areas a session; most calls in the evening, mail events at night, Blue Wave, SXF and sysop
sessions among them. At most 255 areas, so that talwick's table holds them. Each month is made
from its own seed, so months are made in parallel (--jobs, default 8) and give the same bytes.

The log is made of a set of distinct blocks of whole caller and mailer sessions (a few MB of
text in all), written in a seeded order until SIZE is reached; the last line is padded so that
the file is exactly SIZE bytes long. The same parameters always give the same bytes.
"""

import argparse
import datetime
import random
import struct
import sys

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun",
          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]

FIRST = ["Ivo", "Cora", "Dora", "Ned", "Mary", "John", "Pat", "Lee", "Rosa", "Hugo", "Tina",
         "Walt", "Edna", "Gus", "Ilse", "Otto", "Vera", "Basil", "Fern", "Milo", "Nora", "Rex",
         "Una", "Zeke", "Ada", "Bert", "Cleo", "Dirk", "Elsa", "Flint", "Greta", "Hal"]
LAST = ["Marchetti", "Denn", "Finch", "Quellbrook", "Smith", "Doe", "Kowalski", "Chang",
        "Alvarez", "Brandt", "Okafor", "Lindqvist", "Moreau", "Petrov", "Sato", "Nakamura",
        "O'Hara", "van Dijk", "Eriksen", "Haddad"]

SYSOP = "Aldo Quern"
CITIES = ["Quern's Hollow", "Eastfield", "Westbrook", "Northgate", "Southport",
          "Quellbrook Mill", "Lower Denning", "Marsh End", "Ashby Cross", "Fallow Reach"]
FILE_AREAS = ["Utilities: archivers and packers", "Mailers and tossers", "Games",
              "Nodelists", "Text files", "Graphics", "Programming", "New uploads"]

AREA_WORDS = ["FIDONEWS", "SYSOPS", "C_ECHO", "PASCAL", "GENEALOGY", "TREKKERS", "BBS_ADS",
              "HAM_RADIO", "COOKING", "MUSIC", "MODEMS", "OS2", "DOS", "AMIGA", "ATARI_ST",
              "WEATHER", "ASTRONOMY", "CHESS", "GARDENING", "FISHING", "SCIFI", "HUMOR",
              "POLITICS", "MEDICAL", "LEGAL", "JOBS", "FORSALE", "WANTED", "NETMAIL", "BINKLEY",
              "MAXIMUS", "OPUS", "NODELIST", "ECHOLIST", "VIRUS", "SHAREWARE", "WRITERS",
              "POETRY", "RAILROAD", "AVIATION", "SAILING", "CYCLING", "AUTOS", "PETS",
              "PHOTO", "VIDEO", "GAMES", "TRIVIA", "RELIGION", "HISTORY"]
AREA_SUFFIX = ["", "_L", ".ECHO", "_NET", "_INTL", "_89", "_X", "_ADV"]


def area_names(count, rng):
    """`count` distinct area names, as a board writes them (mostly upper case, some not)."""
    names = []
    seen_keys = set()
    i = 0
    while len(names) < count:
        word = AREA_WORDS[i % len(AREA_WORDS)]
        suffix = AREA_SUFFIX[(i // len(AREA_WORDS)) % len(AREA_SUFFIX)]
        name = (word + suffix)[:15]
        i += 1
        # The counter tells areas apart by the last ten characters of the 13-character name.
        key = name.upper()[:13].ljust(13)[-10:]
        if key in seen_keys:
            continue
        seen_keys.add(key)
        names.append(name)
    # A few written in lower or mixed case, as some boards and doors do.
    for k in range(0, len(names), 7):
        names[k] = names[k].lower()
    for k in range(3, len(names), 11):
        names[k] = names[k].capitalize()
    return names


class Log:
    def __init__(self, rng, areas, start):
        self.rng = rng
        self.areas = areas
        self.bw_areas = [a for a in areas[:12]]  # bundled under "?? " names: few extra slots
        self.callers = [f"{f} {l}" for f in FIRST for l in LAST]
        self.when = start
        self.out = []

    def tick(self, lo=1, hi=90):
        self.when += datetime.timedelta(seconds=self.rng.randint(lo, hi))

    def line(self, marker, tag, text):
        w = self.when
        self.out.append(f"{marker} {w.day:02d} {MONTHS[w.month - 1]} "
                        f"{w.hour:02d}:{w.minute:02d}:{w.second:02d} {tag:<4} {text}\r\n")

    def area(self):
        # A few popular areas take most of the entries.
        r = self.rng
        if r.random() < 0.5:
            return self.areas[int(r.random() ** 3 * len(self.areas))]
        return r.choice(self.areas)

    def caller(self):
        r = self.rng
        if r.random() < 0.06:
            return SYSOP if r.random() < 0.5 else SYSOP.upper()
        return r.choice(self.callers)

    def long_text(self, n):
        r = self.rng
        words = ["the", "echo", "mail", "packet", "node", "zone", "net", "point", "area",
                 "message", "bundle", "file", "netmail", "tosser", "door", "caller", "upload"]
        s = []
        while sum(len(w) + 1 for w in s) < n:
            s.append(r.choice(words))
        return " ".join(s)

    def board_session(self, tag):
        r = self.rng
        name = self.caller()
        baud = r.choice(["300", "1200", "2400", "9600", "14400", "19200", "local"])
        self.line("+", tag, f"{name} calling ({baud}{'' if baud == 'local' else ' baud'}) "
                            f"from {r.choice(CITIES)}")
        self.tick(1, 5)
        self.line(" ", tag, f"Given {r.choice([30, 45, 60, 90])} minutes, "
                            f"{r.randint(0, 60)} used today, {r.randint(0, 4)} calls today")
        for _ in range(r.randint(3, 16)):
            self.tick()
            k = r.random()
            if k < 0.40:
                marker = r.choice("#:")
                area = self.area()
                # Some boards put two blanks before the name (only short names here: the
                # counter reads 13 characters from the first, so a long one would be cut).
                blanks = "  " if len(area) <= 12 and r.random() < 0.2 else " "
                self.line(marker, tag, f"Msg.area{blanks}{area}")
            elif k < 0.50:
                self.line(" ", tag, f"Read {r.randint(1, 250)} msgs in {r.randint(1, 9)} areas"
                                    f", {r.randint(0, 20)} replies written")
            elif k < 0.56:
                self.line(" ", tag, f"Msg #{r.randint(1, 9999)} entered to "
                                    f"{r.choice(FIRST)} {r.choice(LAST)}, {r.randint(1, 9)}K")
            elif k < 0.62:
                self.line(" ", tag, f"File.area {r.randint(1, 40)} "
                                    f"({r.choice(FILE_AREAS)})")
            elif k < 0.68:
                self.line("=", tag, f"Downloaded {r.choice(['UTIL', 'MAIL', 'EDIT', 'NODE'])}"
                                    f"{r.randint(1, 999)}.ZIP, {r.randint(10, 900)}K")
            elif k < 0.72:
                self.line(":", tag, f"Uploaded {r.choice(['PIC', 'TXT', 'DOC'])}"
                                    f"{r.randint(1, 99)}.ZIP: {self.long_text(r.randint(60, 150))}")
            elif k < 0.76:
                self.line("!", tag, f"Caller typed: {self.long_text(r.randint(20, 130))}")
            elif k < 0.80:
                self.line(" ", tag, "Chat request, sysop not available")
            elif k < 0.84:
                self.line("#", tag, f"Read message {r.randint(1, 9999)} in current area")
            elif k < 0.88:
                self.sxf_door(name)
            elif k < 0.91:
                self.blue_wave(name)
            else:
                self.line("+", tag, f"{name} paged the sysop at {self.when:%H:%M}")
        self.tick()
        self.line("+", tag, f"{name} off-line. Calls={r.randint(1, 2000)}, "
                            f"Len={r.randint(1, 90)}")

    def sxf_door(self, name):
        r = self.rng
        tag = r.choice(["SXF1", "SXF1", "SXF2", "OSXP"])
        self.line("+", tag, f"Begin {name}, v1.{r.randint(1, 9)} (offline mail, "
                            f"node {r.randint(1, 4)})")
        for _ in range(r.randint(2, 9)):
            self.tick(1, 12)
            self.line("^", tag, f" Area: {self.area()}")
        self.tick(5, 60)
        self.line(" ", tag, f"End, {r.randint(1, 400)} msgs packed in {r.randint(1, 9)} "
                            f"areas, packet {r.randint(1, 300)}K")

    def blue_wave(self, name):
        r = self.rng
        self.line("=", "BWMX", f"{name} entering The Blue Wave Mail Door v2.{r.randint(0, 12)}")
        for _ in range(r.randint(1, 6)):
            self.tick(1, 8)
            if r.random() < 0.3:
                area = f"LOCAL BASE {r.randint(1, 20)}"
            else:
                area = r.choice(self.bw_areas)
            head = f"Bundled {r.randint(1, 999):4d} msgs in area:"
            # The area name stands at column 54; the text before it starts at column 24.
            self.line("+", "BWMX", head.ljust(54 - 24) + area)
        self.tick(2, 30)
        self.line(" ", "BWMX", f"Packet {r.randint(1, 9999)}.SEL created, "
                               f"{r.randint(1, 300)}K")
        self.line("=", "BWMX", f"{name} leaving The Blue Wave Mail Door")

    def mailer(self):
        r = self.rng
        node = f"1:{r.randint(100, 9999)}/{r.randint(1, 999)}"
        self.line("*", "BINK", f"Begin, BinkleyTerm event {r.randint(1, 9)} (ZMH)")
        self.tick(5, 60)
        self.line("+", "BINK", f"Dialing {node} (555-{r.randint(0, 9999):04d})")
        self.tick(5, 60)
        self.line("+", "BINK", f"calling {node}")
        self.line(":", "BINK", f"Connect {r.choice([2400, 9600, 14400])}")
        if r.random() < 0.3:
            self.line(":", "BINK", f"Remote uses {r.choice(['Harbour', 'Lantern', 'Quillgate'])}"
                                   f" version {r.randint(1, 3)}.{r.randint(0, 99)}, system "
                                   f"'{self.long_text(r.randint(30, 120))}'")
        self.line("+", "BINK", f"Mail session with {node}")
        for _ in range(r.randint(1, 5)):
            self.tick(2, 40)
            if r.random() < 0.5:
                self.line("*", "BINK", f"Sent {r.randint(1, 99999999):08X}.MO{r.randint(0, 9)}, "
                                       f"{r.randint(1, 500)}K")
            else:
                self.line("*", "BINK", f"Received {r.randint(1, 99999999):08X}.TU"
                                       f"{r.randint(0, 9)}, {r.randint(1, 500)}K")
        if r.random() < 0.2:
            self.line("!", "BINK", "Nodelist index out of date")
        self.line("+", "BINK", f"End of mail session, {r.randint(100, 1700)} cps")
        self.line(" ", "BINK", f"Tossed {r.randint(0, 900)} messages in "
                               f"{r.randint(1, 60)} areas")

    def block(self, size):
        """Whole sessions until at least `size` bytes of text are made."""
        self.out = []
        total = 0
        r = self.rng
        while total < size:
            k = r.random()
            start = len(self.out)
            if k < 0.48:
                self.board_session("MAX")
            elif k < 0.70:
                self.board_session("OPUS")
            elif k < 0.75:
                self.sxf_door(self.caller())
            elif k < 0.78:
                self.blue_wave(self.caller())
            else:
                self.mailer()
            total += sum(len(s) for s in self.out[start:])
            self.tick(60, 2400)
        return "".join(self.out).encode("latin-1")


def make_log(path, size, areas, seed):
    rng = random.Random(seed)
    names = area_names(areas, rng)
    log = Log(rng, names, datetime.datetime(1991, 1, 2, 0, 5, 0))
    block_size = 1 << 20 if size >= 64 << 20 else max(4096, size // 8)
    nblocks = 16 if size >= 64 << 20 else 8
    blocks = [log.block(block_size) for _ in range(nblocks)]
    written = 0
    with open(path, "wb") as f:
        order = random.Random(seed + 1)
        while True:
            b = blocks[order.randrange(nblocks)]
            if written + len(b) > size:
                break
            f.write(b)
            written += len(b)
        # The rest: whole lines of one more block, then one ordinary line filling up to `size`.
        while written < size - 160:
            b = blocks[order.randrange(nblocks)]
            at = 0
            while at < len(b):
                end = b.index(b"\r\n", at) + 2
                if written + end > size - 160:
                    break
                at = end
            f.write(b[:at])
            written += at
            if at < len(b):
                break
        rest = size - written
        head = b"  31 Dec 23:59:59 BINK "
        fill = rest - len(head) - 2
        text = (b"End of log, " + b"." * fill)[:fill]
        f.write(head + text + b"\r\n")
        written += rest
    assert written == size


# The share of a day's calls that start in each hour: few at night, most in the evening.
HOUR_WEIGHTS = [2, 1, 1, 1, 1, 1, 2, 4, 5, 5, 5, 5, 6, 6, 5, 5, 6, 7, 9, 11, 12, 12, 10, 6]


class Board:
    """The fixed population of an archive: its areas and its callers with their favourites."""

    def __init__(self, areas, seed):
        rng = random.Random(seed)
        self.areas = area_names(min(areas, 254), rng)
        weights = [1.0 / (k + 1) ** 0.8 for k in range(len(self.areas))]
        people = [f"{f} {l}" for f in FIRST for l in LAST]
        rng.shuffle(people)
        self.callers = []
        for name in people[:400]:
            favourites = []
            while len(favourites) < rng.randint(4, 12):
                area = rng.choices(self.areas, weights)[0]
                if area not in favourites:
                    favourites.append(area)
            self.callers.append((name, favourites, rng.random()))
        self.caller_weights = [0.2 + c[2] * 3 for c in self.callers]
        self.area_weights = weights


def month_log(board, year, month, calls, seed):
    """The bytes of one month's log, and the session that runs into the next month, if any."""
    rng = random.Random(seed * 1000003 + year * 12 + month)
    log = Log(rng, board.areas, datetime.datetime(year, month, 1, 0, 0, 0))
    log.bw_areas = board.areas[:12]
    day = datetime.datetime(year, month, 1)
    end = datetime.datetime(year + (month == 12), month % 12 + 1, 1)
    starts = []
    while day < end:
        n = max(1, int(rng.gauss(calls, calls * 0.1)))
        for hour in rng.choices(range(24), HOUR_WEIGHTS, k=n):
            starts.append(day + datetime.timedelta(seconds=hour * 3600 + rng.randrange(3600)))
        # Mail events at night.
        for _ in range(rng.randint(3, 8)):
            starts.append(day + datetime.timedelta(seconds=rng.randrange(1 * 3600, 5 * 3600)))
        day += datetime.timedelta(days=1)
    starts.sort()
    out = []
    for start in starts:
        if start < end and log.when < start:
            log.when = start
        log.out = []
        k = rng.random()
        if start.hour < 5 and k < 0.3:
            log.mailer()
        elif k < 0.04:
            archive_session(log, board, rng, sysop=True)
        elif k < 0.09:
            log.sxf_door(pick_caller(board, rng)[0])
        elif k < 0.13:
            log.blue_wave(pick_caller(board, rng)[0])
        else:
            archive_session(log, board, rng)
        out.extend(log.out)
    # Each line to the log of its own month.
    here, after = [], []
    tail = f" {MONTHS[month % 12]} "
    for line in out:
        (after if line[4:9] == tail else here).append(line)
    return "".join(here).encode("latin-1"), "".join(after).encode("latin-1")


def pick_caller(board, rng):
    return rng.choices(board.callers, board.caller_weights)[0]


def archive_session(log, board, rng, sysop=False):
    """A caller's session on the board: 3 to 15 areas, most of them the caller's favourites."""
    if sysop:
        name, favourites = (SYSOP if rng.random() < 0.5 else SYSOP.upper()), board.areas[:6]
    else:
        name, favourites, _ = pick_caller(board, rng)
    tag = rng.choice(["MAX", "MAX", "OPUS"])
    baud = rng.choice(["2400", "9600", "14400", "19200", "local"])
    log.line("+", tag, f"{name} calling ({baud}{'' if baud == 'local' else ' baud'}) "
                       f"from {rng.choice(CITIES)}")
    log.tick(1, 5)
    log.line(" ", tag, f"Given {rng.choice([30, 45, 60, 90])} minutes, "
                       f"{rng.randint(0, 60)} used today, {rng.randint(0, 4)} calls today")
    # The areas of the session, each entered once (now and then once more): most of them the
    # caller's favourites, the rest as popular as they are.
    wanted = rng.randint(3, 15)
    visit = rng.sample(favourites, min(len(favourites), max(1, int(wanted * 0.7))))
    while len(visit) < wanted:
        area = rng.choices(board.areas, board.area_weights)[0]
        if area not in visit:
            visit.append(area)
    rng.shuffle(visit)
    if rng.random() < 0.3:
        visit.insert(rng.randrange(len(visit)), rng.choice(visit))
    for area in visit:
        log.tick(2, 25)
        blanks = "  " if len(area) <= 12 and rng.random() < 0.2 else " "
        log.line(rng.choice("#:"), tag, f"Msg.area{blanks}{area}")
        k = rng.random()
        if k < 0.3:
            log.tick(5, 40)
            log.line(" ", tag, f"Read {rng.randint(1, 250)} msgs in 1 areas"
                               f", {rng.randint(0, 5)} replies written")
        elif k < 0.35:
            log.line("=", tag, f"Downloaded {rng.choice(['UTIL', 'MAIL', 'EDIT', 'NODE'])}"
                               f"{rng.randint(1, 999)}.ZIP, {rng.randint(10, 900)}K")
    log.tick()
    log.line("+", tag, f"{name} off-line. Calls={rng.randint(1, 2000)}, Len={rng.randint(1, 90)}")


def _archive_month(job):
    board_args, year, month, calls, seed, path = job
    board = Board(*board_args)
    here, after = month_log(board, year, month, calls, seed)
    return path, here, after


def make_archive(directory, years, areas, seed, start, calls, jobs):
    import multiprocessing
    import os
    os.makedirs(directory, exist_ok=True)
    year, month = (int(x) for x in start.split("-"))
    work = []
    for _ in range(years * 12):
        path = os.path.join(directory, f"max-{year:04d}{month:02d}.log")
        work.append(((areas, seed), year, month, calls, seed, path))
        year, month = (year + 1, 1) if month == 12 else (year, month + 1)
    with multiprocessing.Pool(jobs) as pool:
        made = pool.map(_archive_month, work)
    carried = b""
    for path, here, after in made:
        with open(path, "wb") as f:
            f.write(carried + here)
        carried = after


def make_users(path, count, seed):
    rng = random.Random(seed)
    names = [f"{f} {l}" for f in FIRST for l in LAST] + [SYSOP]
    dates = []
    day = datetime.date(1990, 6, 1)
    while day < datetime.date(1992, 12, 31):
        dates.append(f"{day.day:2d} {MONTHS[day.month - 1]} {day.year % 100:02d}".encode())
        day += datetime.timedelta(days=1)
    areas = [f"{n:02d}" for n in range(100)]

    def field(text, width):
        b = text.encode("latin-1")[:width]
        return b + b"\0" * (width - len(b))

    # Records are made from a few thousand distinct pieces, chosen per record. The length byte
    # (offset 161) says 180-byte records: 9, and 0 in a few, as older boards wrote it.
    name_fields = [field(f"{n} {i}" if i else n, 36) for n in names for i in range(4)]
    city_fields = [field(c, 36) for c in ["Quern's Hollow", "Eastfield", "Westbrook",
                                            "Northgate", "Southport", "Quellbrook Mill"]]
    ldates = [field(d.decode() + f" {h:02d}:{m:02d}:{s:02d}", 19)
              for d in dates for (h, m, s) in [(8, 15, 0), (14, 3, 7), (22, 40, 12)]]
    msg_fields = [(a[1] + a[0]).encode() for a in areas]
    msg_fields += [b"10"] * 15  # area 01 already: left alone
    rec = struct.Struct("<36s36s21s15sHH16sHhHH2sBBH19sBhHHHH2sBBhh")
    assert rec.size == 180
    with open(path, "wb") as f:
        out = []
        for i in range(count):
            name = rng.choice(name_fields)
            out.append(rec.pack(
                name, rng.choice(city_fields), name[:21], field(f"555-{i % 10000:04d}", 15),
                i % 500, 60, field("PASSWORD", 16), rng.randint(0, 3000), 1, 0, 0,
                rng.choice(msg_fields), 1, 0, rng.choice([10, 30, 50, 100]),
                rng.choice(ldates), 0 if i % 97 == 5 else 9, 0, 0, rng.randint(0, 50), 0, 0,
                rng.choice(msg_fields), 80, 24, 0, 0))
            if len(out) == 16384:
                f.write(b"".join(out))
                out = []
        f.write(b"".join(out))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("kind", choices=["log", "users", "archive"])
    p.add_argument("file")
    p.add_argument("amount", type=int)
    p.add_argument("--areas", type=int, default=200)
    p.add_argument("--seed", type=int, default=1991)
    p.add_argument("--start", default="2017-01")
    p.add_argument("--calls", type=int, default=300)
    p.add_argument("--jobs", type=int, default=8)
    a = p.parse_args()
    if a.kind == "archive":
        make_archive(a.file, a.amount, a.areas, a.seed, a.start, a.calls, a.jobs)
    elif a.kind == "log":
        make_log(a.file, a.amount, a.areas, a.seed)
    else:
        make_users(a.file, a.amount, a.seed)


if __name__ == "__main__":
    sys.exit(main())
