"""The web page's figures, measured from outside the browser, each beside its floor measured the
same way in the same run: what the page downloads, how soon after navigation its first present
is shown, its pause, and what it costs the whole browser.

    /usr/bin/python3 bench/web_bench.py [WEB_BUILD_DIR] [--rounds N]     (make bench-web)

The floor is the least page that does the same drawing (web_floor.py): a canvas shown through
its OffscreenCanvas, the whole black picture first, then every 580 ms one rectangle of changed
pixels, the rectangles the page's own presents covered (recorded from the page first). A blank
page is measured beside them too, for what the browser costs with no drawing at all.

One headless Chromium (tests/e2e/browser.py) serves for the CPU counts, the page and the
others alike, with the same flags; each navigation to a first present is made in a browser of
its own, started for it, and a few more are traced to show where that time goes
(web_trace.py). CPU is the scheduler's run time of every thread of every browser
process (/proc/PID/task/TID/schedstat), read from here; nothing is asked of the page while it
is counted. A CPU count covers 20 frames: from 40 ms before a frame to 40 ms before the frame 20
frames later, cut at each frame into "during" (40 ms before to 200 ms after the frame) and
"between" (the rest). The frames' times come from the page's clock once before the count, and
afterwards to check that each frame fell in its window; a count whose frames did not is made
again. The blank page is counted over the same span with frames imagined 580 ms apart. The three
take turns, N rounds (7 by default), each count 10 s after its navigation. Firefox's pace is a
row of its own: its late pauses over three runs.

Exit status 0 when every target holds, 1 when one misses, 2 when a measurement fails.
"""
import argparse
import gzip
import os
import shutil
import statistics
import sys
import tempfile
import time
import urllib.parse

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from browser import Browser  # noqa: E402
from web_floor import RECORD_RECTS, write_floor  # noqa: E402
from web_trace import breakdown  # noqa: E402
from web_server import StaticServer  # noqa: E402
from webdriver import Firefox  # noqa: E402

DOWNLOAD_TARGET = 300 * 1024
FIRST_PRESENT_RATIO_TARGET = 1.2
PAUSE_MS = 580
PAUSE_MEAN_WITHIN_MS = 2
WHOLE_RATIO_TARGET = 1.1
FRAME_RATIO_TARGET = 1.1
NAVIGATIONS = 10
# Navigations traced for where the first present's time goes (web_trace.py).
TRACED_NAVIGATIONS = 5
# Firefox's pace: runs of this many pauses, a pause late by more than LATE_MS counted.
FIREFOX_RUNS = 3
FIREFOX_PAUSES = 30
LATE_MS = 10
FRAMES = 20
# After a navigation the browser ends the previous page's process and finishes compiling the
# new one's code: counted from this long after it.
SETTLE_S = 10
FRAME_S = PAUSE_MS / 1000
BEFORE_FRAME = 0.04
AFTER_FRAME = 0.2
ATTEMPTS = 3
BLANK = "data:text/html,<!DOCTYPE html><title>blank</title><body style='background:#000'>"
# Where the time of a frame goes: threads by process kind and name (Browser.thread_kinds).
PARTS = [
    ("the page's main thread", lambda kind: kind == "renderer:chromium"),
    ("the page's compositor", lambda kind: kind == "renderer:Compositor"),
    ("the page's other threads", lambda kind: kind.startswith("renderer:")),
    ("the display compositor", lambda kind: kind.startswith("gpu-process:")),
    ("the browser process", lambda kind: kind.startswith("browser:")),
    ("others", lambda kind: True),
]


class MeasurementError(RuntimeError):
    pass


def downloads(browser, url):
    """Every response of the browser's first navigation, with the cache off, until a second
    after the page's second present: URL -> bytes on the wire of each 200 OK, and URL -> status
    of each other answer."""
    browser.call("Network.enable")
    browser.call("Network.setCacheDisabled", cacheDisabled=True)
    browser.navigate(url)
    browser.wait_for("balls.screen && balls.screen.presents >= 2")
    time.sleep(1)
    browser.evaluate("0")  # takes in the events that came meanwhile
    urls, statuses, sizes = {}, {}, {}
    for event in browser.events:
        params = event.get("params", {})
        if event.get("method") == "Network.responseReceived":
            urls[params["requestId"]] = params["response"]["url"]
            statuses[params["requestId"]] = params["response"]["status"]
        elif event.get("method") == "Network.loadingFinished":
            sizes[params["requestId"]] = params["encodedDataLength"]
    browser.call("Network.disable")
    files = {urls[r]: n for r, n in sizes.items() if statuses.get(r) == 200}
    wrong = {urls[r]: s for r, s in statuses.items() if s != 200}
    return files, wrong


def local_file(root, server, url):
    """The file of the build folder that `url` served, or None."""
    if not url.startswith(server.url()):
        return None
    path = os.path.join(root, urllib.parse.unquote(url[len(server.url()):]))
    return path if os.path.isfile(path) else None


def first_present(url):
    """Milliseconds from navigation to the first present on the page's clock, in a browser
    started for it."""
    with Browser(800, 600) as browser:
        browser.navigate(url)
        browser.wait_for("balls.screen && balls.screen.presents >= 1")
        return browser.evaluate("balls.screen.presentTimes[0]")


def sleep_until(moment):
    time.sleep(max(0.0, moment - time.time()))


def count_frames(browser, url, on_page):
    """One CPU count of FRAMES frames: {"total": ms over the span, "frame": ms per frame beyond
    the rate between frames, "parts": the same by PARTS}. The frames' windows are checked
    against the page's own times afterwards; a miss is counted again."""
    for _ in range(ATTEMPTS):
        browser.navigate(url)
        time.sleep(SETTLE_S)
        if on_page:
            times = browser.evaluate(
                "balls.screen.presentTimes.slice(-8).map(t => (performance.timeOrigin + t) / 1000)")
            period = (times[-1] - times[0]) / (len(times) - 1)
            moment = times[-1]
        else:
            period, moment = FRAME_S, time.time()
        while moment < time.time() + BEFORE_FRAME + 0.02:
            moment += period
        counted = count_windows(browser, moment, period)
        if not on_page:
            return counted
        # Each window holds one frame, and the span no other.
        shown = browser.evaluate(
            "balls.screen.presentTimes.map(t => (performance.timeOrigin + t) / 1000)")
        frames = [moment + k * period for k in range(FRAMES)]
        span = [t for t in shown
                if frames[0] - BEFORE_FRAME <= t < frames[-1] + period - BEFORE_FRAME]
        held = [sum(1 for t in span if f - BEFORE_FRAME <= t < f + AFTER_FRAME) for f in frames]
        if len(span) == FRAMES and held == [1] * FRAMES:
            return counted
    raise MeasurementError(f"the frames of {url} kept falling outside their windows")


def count_windows(browser, first, period):
    pids = browser.pids()
    during, between = {}, {}
    during_s = between_s = 0.0

    def add(into, before, after):
        for tid, ns in after.items():
            into[tid] = into.get(tid, 0) + ns - before.get(tid, 0)

    sleep_until(first - BEFORE_FRAME)
    snapshot, clock = browser.cpu_snapshot(pids), time.monotonic()
    for k in range(FRAMES):
        frame = first + k * period
        sleep_until(frame + AFTER_FRAME)
        middle, middle_clock = browser.cpu_snapshot(pids), time.monotonic()
        add(during, snapshot, middle)
        during_s += middle_clock - clock
        sleep_until(frame + period - BEFORE_FRAME)
        snapshot, clock = browser.cpu_snapshot(pids), time.monotonic()
        add(between, middle, snapshot)
        between_s += clock - middle_clock
    kinds = browser.thread_kinds(pids)

    def frame_ms(select):
        spent = sum(ns for tid, ns in during.items() if select(tid)) / 1e6
        rate = sum(ns for tid, ns in between.items() if select(tid)) / 1e6 / between_s
        return (spent - rate * during_s) / FRAMES

    parts, taken = {}, set()
    for name, test in PARTS:
        mine = {tid for tid in during.keys() | between.keys()
                if tid not in taken and test(kinds.get(tid, "?"))}
        taken |= mine
        parts[name] = frame_ms(lambda tid: tid in mine)
    total = (sum(during.values()) + sum(between.values())) / 1e6
    return {"total": total, "frame": frame_ms(lambda tid: True), "parts": parts}


def spread(values, unit=""):
    return (f"{statistics.median(values):.2f}{unit} "
            f"({min(values):.2f} to {max(values):.2f})")


class Table:
    def __init__(self):
        self.rows = []

    def add(self, name, value, target="", met=None):
        self.rows.append((name, value, target, met))

    def print(self):
        print("| figure | measured | target | met |")
        print("|---|---|---|---|")
        for name, value, target, met in self.rows:
            verdict = "" if met is None else "yes" if met else "NO"
            print(f"| {name} | {value} | {target} | {verdict} |")

    def missed(self):
        return [name for name, _, _, met in self.rows if met is False]


def download_rows(table, browser, server, root, page):
    files, wrong = downloads(browser, page)
    total = sum(files.values())
    compressed = 0
    for path in filter(None, (local_file(root, server, url) for url in files)):
        with open(path, "rb") as f:
            compressed += len(gzip.compress(f.read(), 9))
    detail = ", ".join(f"{url.rsplit('/', 1)[-1]} {size / 1024:.1f}"
                       for url, size in sorted(files.items(), key=lambda kv: -kv[1]))
    table.add("download, KB", f"{total / 1024:.1f} ({detail}); gzip {compressed / 1024:.1f}",
              f"< {DOWNLOAD_TARGET // 1024}", total < DOWNLOAD_TARGET)
    table.add("answers other than 200 OK",
              ", ".join(f"{url} {status}" for url, status in wrong.items()) or "none",
              "none", not wrong)


def record_rects(page, frames=24):
    """The rectangles of the page's presents of changed pixels, over `frames` frames (the first
    present, the open's, fills the canvas)."""
    with Browser(800, 600) as browser:
        browser.call("Page.addScriptToEvaluateOnNewDocument", source=RECORD_RECTS)
        browser.navigate(page)
        browser.wait_for(f"balls.screen && balls.screen.presents >= {frames + 1}",
                         timeout=frames + 20)
        return browser.evaluate(f"putRects.slice(0, {frames})")


def first_present_rows(table, page, floor):
    """Navigations to the first present, the page's and the floor's in turn."""
    times = {"page": [], "floor": []}
    for _ in range(NAVIGATIONS):
        for name, url in (("page", page), ("floor", floor)):
            times[name].append(first_present(url))
    ratio = statistics.median(times["page"]) / statistics.median(times["floor"])
    table.add(f"navigation to first present, ms, median of {NAVIGATIONS} fresh browsers "
              "(min to max): page / floor",
              f"{spread(times['page'])} / {spread(times['floor'])} = {ratio:.2f} x",
              f"<= {FIRST_PRESENT_RATIO_TARGET:g} x", ratio <= FIRST_PRESENT_RATIO_TARGET)


def pause_rows(table, browser, page):
    browser.navigate(page)
    browser.wait_for(f"balls.screen && balls.screen.presents >= {FRAMES + 2}", timeout=60)
    times = browser.evaluate("balls.screen.presentTimes")
    pauses = [b - a for a, b in zip(times[1:], times[2:])]
    mean = statistics.mean(pauses)
    table.add(f"pause, ms, mean of {len(pauses)} (min to max)",
              f"{mean:.2f} ({min(pauses):.2f} to {max(pauses):.2f})",
              f"{PAUSE_MS}, mean within {PAUSE_MEAN_WITHIN_MS}, none shorter",
              abs(mean - PAUSE_MS) < PAUSE_MEAN_WITHIN_MS and min(pauses) >= PAUSE_MS)


def firefox_rows(table, page, floor):
    """Firefox's pauses, the page's against the floor's timer: how many are late."""
    late = {}
    with Firefox(800, 600) as browser:
        for name, url in (("page", page), ("floor", floor)):
            late[name] = []
            for _ in range(FIREFOX_RUNS):
                browser.navigate(url)
                time.sleep(FIREFOX_PAUSES * FRAME_S + 2)
                times = browser.evaluate("balls.screen.presentTimes")[1:FIREFOX_PAUSES + 2]
                late[name] += [round(b - a - PAUSE_MS) for a, b in zip(times, times[1:])
                               if b - a > PAUSE_MS + LATE_MS]
    runs = FIREFOX_RUNS * FIREFOX_PAUSES
    table.add(f"Firefox ESR: pauses late by more than {LATE_MS} ms, of {runs} (ms late): "
              "page / floor", f"{len(late['page'])} {late['page']} / "
              f"{len(late['floor'])} {late['floor']}", "<= the floor's",
              len(late["page"]) <= len(late["floor"]))


def cpu_counts(browser, sides, rounds):
    """Each side's counts, taking turns, the order turned each round, so that a slow spell of
    the machine falls on all alike."""
    counts = {name: [] for name, _, _ in sides}
    for k in range(rounds):
        for name, url, on_page in sides[k % len(sides):] + sides[:k % len(sides)]:
            counts[name].append(count_frames(browser, url, on_page))
    return counts


def cpu_rows(table, counts, rounds):
    total = {name: [c["total"] for c in runs] for name, runs in counts.items()}
    ratio = statistics.median(total["page"]) / statistics.median(total["floor"])
    table.add(f"whole browser over {FRAMES} frames, frames included, ms of CPU, median of "
              f"{rounds} (min to max): page / floor; blank page",
              f"{spread(total['page'])} / {spread(total['floor'])} = {ratio:.2f} x; "
              f"{spread(total['blank'])}",
              f"<= {WHOLE_RATIO_TARGET:g} x", ratio <= WHOLE_RATIO_TARGET)
    frame = {name: [c["frame"] for c in runs] for name, runs in counts.items()}
    ratio = statistics.median(frame["page"]) / statistics.median(frame["floor"])
    table.add(f"work per frame, whole browser, ms of CPU, median of {rounds} (min to max): "
              "page / floor; blank page by the same windows",
              f"{spread(frame['page'])} / {spread(frame['floor'])} = {ratio:.2f} x; "
              f"{spread(frame['blank'])}",
              f"<= {FRAME_RATIO_TARGET:g} x", ratio <= FRAME_RATIO_TARGET)


def measure(root, rounds):
    site = os.path.join(root, "site")
    server = StaticServer(site)
    scratch = tempfile.mkdtemp(prefix="balls-floor-")
    floor_server = StaticServer(scratch)
    page, floor = server.url("index.html"), floor_server.url("index.html")
    table = Table()
    try:
        write_floor(scratch, record_rects(page))
        with Browser(800, 600) as browser:
            # The browser's first navigation, its cache empty.
            download_rows(table, browser, server, site, page)
        first_present_rows(table, page, floor)
        where = breakdown([("page", page), ("floor", floor)], TRACED_NAVIGATIONS)
        with Browser(800, 600) as browser:
            pause_rows(table, browser, page)
            counts = cpu_counts(browser, [("page", page, True), ("floor", floor, True),
                                          ("blank", BLANK, False)], rounds)
        firefox_rows(table, page, floor)
    finally:
        server.stop()
        floor_server.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    cpu_rows(table, counts, rounds)
    table.print()
    print()
    print(f"Where the first present's time goes, ms into the navigation, median of "
          f"{TRACED_NAVIGATIONS} traced fresh browsers each (tracing slows them), page / floor:")
    print("\n".join(where))
    print()
    print("Where the page's work per frame goes, ms of CPU, median (min to max), page / floor:")
    for name, _ in PARTS:
        print(f"- {name}: {spread([c['parts'][name] for c in counts['page']])} / "
              f"{spread([c['parts'][name] for c in counts['floor']])}")
    return table


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default="build-web")
    parser.add_argument("--rounds", type=int, default=7,
                        help="rounds of the page, the floor and the blank page (at least 5)")
    args = parser.parse_args()
    if args.rounds < 5:
        parser.error("--rounds: at least 5")
    try:
        table = measure(os.path.abspath(args.build), args.rounds)
    except (MeasurementError, TimeoutError) as e:
        print(f"web_bench: {e}", file=sys.stderr)
        return 2
    missed = table.missed()
    if missed:
        print(f"\nMissed: {'; '.join(missed)}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
