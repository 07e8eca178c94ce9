#!/usr/bin/python3
"""Checks of the web page of talwick-stats that need a parser or a browser.

  page_check.py markup PAGE AREAS         PAGE well-formed, no script, nothing fetched, the top
                                          areas as AREAS says
  page_check.py browser PAGE AREAS OUT    PAGE rendered by headless Chromium (its DOM and
                                          screenshots kept in OUT): the top areas in order,
                                          shown as text, bars proportional to their entries

AREAS lists the top areas the page must show, one a line, "ENTRIES<TAB>NAME", the name in UTF-8
as the page must show it. Chromium is $CHROMIUM when set, else chromium or chromium-browser
from PATH.
"""

import datetime
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import html5lib

XHTML = "{http://www.w3.org/1999/xhtml}"
SVG = "{http://www.w3.org/2000/svg}"

# Everything the page may contain; anything else (script, img, link, iframe, object, form...)
# is a fault.
ALLOWED = {
    XHTML + t
    for t in "html head meta title style body main h1 h2 p time dl div dt dd section table "
    "thead tbody tr th td span footer".split()
} | {SVG + t for t in "svg g title rect text line".split()}

# Attributes that fetch something or run something.
FETCHING = {"src", "href", "srcset", "action", "formaction", "poster", "data", "background",
            "xlink:href", "{http://www.w3.org/1999/xlink}href", "ping", "manifest"}

BAR_COLOUR = (0x2F, 0x6F, 0xC4)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def expected_areas(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if line:
                entries, name = line.split("\t", 1)
                rows.append((int(entries), name))
    return rows


def parse_strict(data, what):
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=True)
    try:
        return parser.parse(data)
    except html5lib.html5parser.ParseError as error:
        fail(f"{what}: not well-formed HTML: {error}")


def text_of(element):
    return "".join(element.itertext())


def by_class(root, tag, cls):
    return [e for e in root.iter(XHTML + tag) if cls in (e.get("class") or "").split()]


def area_names(root):
    """The names of the top table, without the descriptions under them."""
    top = [s for s in root.iter(XHTML + "section") if s.get("id") == "top"]
    if len(top) != 1:
        fail("no single section of the top areas")
    names = []
    for cell in by_class(top[0], "td", "area"):
        names.append((cell.text or ""))
    return names


def check_markup(page, areas):
    with open(page, "rb") as f:
        data = f.read()
    try:
        data.decode("utf-8")
    except UnicodeDecodeError as error:
        fail(f"{page}: not UTF-8: {error}")
    root = parse_strict(data, page)
    for element in root.iter():
        if element.tag not in ALLOWED:
            fail(f"{page}: element {element.tag} is not one the page may hold")
        for name, value in element.attrib.items():
            if name.lower().startswith("on"):
                fail(f"{page}: event handler attribute {name}")
            if name.lower() in FETCHING or name in FETCHING:
                fail(f"{page}: attribute {name}={value!r} would fetch")
            if name == "style":
                fail(f"{page}: style attribute {value!r}")
    styles = list(root.iter(XHTML + "style"))
    if len(styles) != 1:
        fail(f"{page}: {len(styles)} style elements")
    css = styles[0].text or ""
    for bad in ("url(", "@import", "expression(", "<"):
        if bad in css:
            fail(f"{page}: style sheet holds {bad!r}")
    metas = [m for m in root.iter(XHTML + "meta") if m.get("http-equiv") == "Content-Security-Policy"]
    if len(metas) != 1 or "default-src 'none'" not in metas[0].get("content", ""):
        fail(f"{page}: no policy forbidding scripts and fetches")
    # Every column of a chart carries its count as a tooltip.
    for chart in root.iter(SVG + "svg"):
        if "chart" not in (chart.get("class") or "").split():
            continue
        for group in chart.iter(SVG + "g"):
            tips = [t for t in group if t.tag == SVG + "title"]
            rects = [r for r in group if r.tag == SVG + "rect"]
            tip = tips[0].text or "" if tips else ""
            if len(tips) != 1 or len(rects) != 1 or not tip.rpartition(": ")[2].isdigit():
                fail(f"{page}: a chart column without its count as a tooltip: {tip!r}")
    check_charts(root, page)
    names = area_names(root)
    want = [name for _, name in expected_areas(areas)]
    if names != want:
        fail(f"{page}: areas read by the parser {names!r}, expected {want!r}")
    print(f"ok: {page}")


def iso_day(text):
    return datetime.date.fromisoformat(text)


def bucket_after(start, unit):
    if unit == "week":
        return start + datetime.timedelta(days=7)
    return datetime.date(start.year + start.month // 12, start.month % 12 + 1, 1)


def check_charts(root, what):
    """Every column of every chart shows its value as text beside its tooltip (nothing the
    style sheet hides), and the trend's columns are one a week or month, one after the other,
    from the bucket of the period's first day to the bucket of its last."""
    css = "".join(style.text or "" for style in root.iter(XHTML + "style"))
    for rule in css.split("}"):
        selector, _, body = rule.partition("{")
        if "value" in selector and ("display: none" in body or "visibility" in body):
            fail(f"{what}: the style sheet hides the charts' values: {rule.strip()!r}")
    for chart in root.iter(SVG + "svg"):
        if "chart" not in (chart.get("class") or "").split():
            continue
        for group in chart.iter(SVG + "g"):
            tip = next(t for t in group if t.tag == SVG + "title").text or ""
            values = [t for t in group if t.tag == SVG + "text" and t.get("class") == "value"]
            if len(values) != 1 or (values[0].text or "") != tip.rpartition(": ")[2]:
                fail(f"{what}: a chart column whose value is not shown: {tip!r}")
        unit = chart.get("data-unit")
        if unit is None:
            continue
        first, last = iso_day(chart.get("data-first")), iso_day(chart.get("data-last"))
        starts = [iso_day(g.get("data-start")) for g in chart.iter(SVG + "g")]
        if not starts:
            fail(f"{what}: a trend chart without columns")
        for a, b in zip(starts, starts[1:]):
            if bucket_after(a, unit) != b:
                fail(f"{what}: trend columns {a} and {b} are not one {unit} apart")
        if not (starts[0] <= first < bucket_after(starts[0], unit)):
            fail(f"{what}: the trend starts at {starts[0]}, the period at {first}")
        if not (starts[-1] <= last < bucket_after(starts[-1], unit)):
            fail(f"{what}: the trend ends with {starts[-1]}, the period at {last}")


def find_chromium():
    chosen = os.environ.get("CHROMIUM")
    if chosen:
        return chosen
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    fail("no chromium on PATH and CHROMIUM is not set (.ci/run installs it)")


def run_chromium(chromium, profile, args):
    command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--hide-scrollbars", "--force-device-scale-factor=1",
               "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    result = subprocess.run(command + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=180, check=False)
    if result.returncode != 0:
        fail(f"chromium exited {result.returncode}: {result.stderr.decode(errors='replace')}")
    return result.stdout


def read_png(path):
    """Width, height and rows of (r, g, b) tuples of an 8-bit RGB or RGBA PNG file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path} is not a PNG file")
    pos, idat = 8, b""
    width = height = channels = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace != 0:
                fail(f"{path}: PNG of depth {depth}, colour type {colour}, interlace {interlace}")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def bars_in(rows):
    """(top row, length) of each horizontal bar of the bar colour, top to bottom: a bar is a run
    of rows whose longest run of bar-coloured pixels has the same start."""
    bars = []
    current = None
    for y, row in enumerate(rows):
        best = (0, 0)
        x = 0
        while x < len(row):
            if row[x] == BAR_COLOUR:
                start = x
                while x < len(row) and row[x] == BAR_COLOUR:
                    x += 1
                if x - start > best[1]:
                    best = (start, x - start)
            else:
                x += 1
        if best[1] > 0:
            if current is None:
                current = [y, best[0], best[1]]
                bars.append(current)
            else:
                current[2] = max(current[2], best[1])
        else:
            current = None
    return [(top, length) for top, _, length in bars]


def check_browser(page, areas, out_dir, width, height):
    chromium = find_chromium()
    want = expected_areas(areas)
    url = "file://" + os.path.abspath(page)
    profile = tempfile.mkdtemp(prefix="chromium-profile.")
    try:
        dom = run_chromium(chromium, profile, ["--dump-dom", url])
        shot = os.path.join(out_dir, f"{os.path.basename(page)}-{width}x{height}.png")
        if os.path.exists(shot):
            os.remove(shot)
        run_chromium(chromium, profile, [f"--window-size={width},{height}",
                                         "--screenshot=" + shot, url])
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    with open(os.path.join(out_dir, os.path.basename(page) + ".dom.html"), "wb") as f:
        f.write(dom)

    # The DOM the browser built: the areas in order, each name a text node equal to the name,
    # nothing the names could have made (elements, attributes) present.
    root = html5lib.parse(dom, namespaceHTMLElements=True)
    check_charts(root, "the browser's DOM")
    names = area_names(root)
    if names != [name for _, name in want]:
        fail(f"browser shows the areas {names!r}, expected {[n for _, n in want]!r}")
    for element in root.iter():
        if element.tag not in ALLOWED:
            fail(f"the browser's DOM holds {element.tag}")
        for name in element.attrib:
            if name.lower().startswith("on"):
                fail(f"the browser's DOM holds an attribute {name}")
    top = [s for s in root.iter(XHTML + "section") if s.get("id") == "top"][0]
    rows = list(top.iter(XHTML + "tr"))[1:]
    if len(rows) != len(want):
        fail(f"{len(rows)} rows of areas in the browser, expected {len(want)}")

    # The screenshot: one bar per area, top to bottom, each as long as its entries make it
    # against the first area's bar (within two pixels for rounding and anti-aliasing).
    _, _, pixels = read_png(shot)
    bars = bars_in(pixels)
    if len(bars) != len(want):
        fail(f"{len(bars)} bars in the screenshot {shot}, expected {len(want)}: {bars}")
    longest = bars[0][1]
    if longest < 50:
        fail(f"the first bar is only {longest} pixels long in {shot}")
    for (top_row, length), (entries, name) in zip(bars, want):
        expected = longest * entries / want[0][0]
        if abs(length - expected) > 2:
            fail(f"bar of {name!r} is {length} px at row {top_row}, expected {expected:.1f}")
    print(f"ok: {page} in {chromium} at {width}x{height}, bars {[b[1] for b in bars]}")


def main(argv):
    if len(argv) == 4 and argv[1] == "markup":
        check_markup(argv[2], argv[3])
        return 0
    if len(argv) == 5 and argv[1] == "browser":
        os.makedirs(argv[4], exist_ok=True)
        # A desktop window and a phone's.
        for width, height in ((1280, 1000), (390, 1000)):
            check_browser(argv[2], argv[3], argv[4], width, height)
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
