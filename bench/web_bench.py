"""The web page's figures, measured from outside the browser, each beside an anchor measured the
same way in the same run: what the page downloads, how soon after navigation its first frame is
shown, its pause, and what it costs the whole browser against a blank page.

    /usr/bin/python3 bench/web_bench.py [WEB_BUILD_DIR] [--rounds N]     (make bench-web)

One headless Chromium (tests/e2e/browser.py) serves for everything, the page and the blank page
alike, with the same flags. CPU is the scheduler's run time of every thread of every browser
process (/proc/PID/task/TID/schedstat), read from here; nothing is asked of the page while it
is counted. A CPU count covers 20 frames: from 40 ms before a frame to 40 ms before the frame 20
frames later, cut at each frame into "during" (40 ms before to 200 ms after the frame) and
"between" (the rest). The frames' times come from the page's clock once before the count, and
afterwards to check that each frame fell in its window; a count whose frames did not is made
again. The blank page is counted over the same span with frames imagined 580 ms apart. The page
and the blank page take turns, N rounds (7 by default; the blank page's count moves by several
times from one to the next), each count 10 s after its navigation.

- The whole browser over 20 frames, frames included: the page's count against the blank page's,
  medians over the rounds.
- The page's work per frame: what the browser spends in the frames' windows beyond what it
  spends at the same rate between frames, per frame. The blank page's figure by the same
  windows shows how near zero the method comes without frames.

Exit status 0 when every target holds, 1 when one misses, 2 when a measurement fails.
"""
import argparse
import gzip
import os
import statistics
import sys
import time
import urllib.parse

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from browser import Browser  # noqa: E402
from web_server import StaticServer  # noqa: E402

DOWNLOAD_TARGET = 300 * 1024
FIRST_FRAME_TARGET_MS = 100
PAUSE_MS = 580
PAUSE_MEAN_WITHIN_MS = 2
WHOLE_RATIO_TARGET = 3.0
FRAME_COST_TARGET_MS = 2.0
NAVIGATIONS = 10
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
    """Every response of the browser's first navigation, with the cache off, up to the page's
    icon (asked for after the load): URL -> bytes on the wire of each 200 OK, and URL -> status
    of each other answer."""
    browser.call("Network.enable")
    browser.call("Network.setCacheDisabled", cacheDisabled=True)
    browser.navigate(url)
    browser.wait_for("balls.screen && balls.screen.presents >= 2")
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        urls = {e["params"]["requestId"]: e["params"]["response"]["url"] for e in browser.events
                if e.get("method") == "Network.responseReceived"}
        if any(e.get("method") == "Network.loadingFinished" and
               urls.get(e["params"]["requestId"], "").endswith("/icon.svg")
               for e in browser.events):
            break
        browser.evaluate("0")  # takes in the events that came meanwhile
        time.sleep(0.05)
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


def first_frames(browser, url):
    """Milliseconds from navigation to the first frame on the page's clock, per navigation:
    the picture of the first pause, and the first contentful paint."""
    shown, painted = [], []
    for _ in range(NAVIGATIONS):
        browser.navigate(url)
        browser.wait_for("balls.screen && balls.screen.presents >= 2")
        shown.append(browser.evaluate("balls.screen.presentTimes[1]"))
        paint = browser.evaluate(
            "(performance.getEntriesByName('first-contentful-paint')[0] || {}).startTime")
        if paint is not None:
            painted.append(paint)
    return shown, painted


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


def timing_rows(table, browser, page):
    shown, painted = first_frames(browser, page)
    table.add(f"navigation to first frame, ms, median of {NAVIGATIONS} (max)",
              f"{statistics.median(shown):.1f} ({max(shown):.1f})",
              f"< {FIRST_FRAME_TARGET_MS}", max(shown) < FIRST_FRAME_TARGET_MS)
    if painted:
        table.add("navigation to first contentful paint, ms, median (max)",
                  f"{statistics.median(painted):.1f} ({max(painted):.1f})",
                  f"< {FIRST_FRAME_TARGET_MS}", max(painted) < FIRST_FRAME_TARGET_MS)
    browser.navigate(page)
    browser.wait_for(f"balls.screen && balls.screen.presents >= {FRAMES + 2}", timeout=60)
    times = browser.evaluate("balls.screen.presentTimes")
    pauses = [b - a for a, b in zip(times[1:], times[2:])]
    mean = statistics.mean(pauses)
    table.add(f"pause, ms, mean of {len(pauses)} (min to max)",
              f"{mean:.2f} ({min(pauses):.2f} to {max(pauses):.2f})",
              f"{PAUSE_MS}, mean within {PAUSE_MEAN_WITHIN_MS}, none shorter",
              abs(mean - PAUSE_MS) < PAUSE_MEAN_WITHIN_MS and min(pauses) >= PAUSE_MS)


def cpu_counts(browser, page, rounds):
    """The page's and the blank page's counts, alternating, the order turned each round, so
    that a slow spell of the machine falls on both alike."""
    counts = {"page": [], "blank": []}
    for k in range(rounds):
        order = [("blank", BLANK, False), ("page", page, True)]
        for name, url, on_page in order if k % 2 == 0 else order[::-1]:
            counts[name].append(count_frames(browser, url, on_page))
    return counts


def cpu_rows(table, counts, rounds):
    page_total = [c["total"] for c in counts["page"]]
    blank_total = [c["total"] for c in counts["blank"]]
    ratio = statistics.median(page_total) / max(statistics.median(blank_total), 1e-9)
    table.add(f"whole browser over {FRAMES} frames, frames included, ms of CPU, median of "
              f"{rounds} (min to max): page / blank page",
              f"{spread(page_total)} / {spread(blank_total)} = {ratio:.2f} x",
              f"<= {WHOLE_RATIO_TARGET:g} x", ratio <= WHOLE_RATIO_TARGET)
    frame = [c["frame"] for c in counts["page"]]
    blank_frame = [c["frame"] for c in counts["blank"]]
    table.add(f"the page's work per frame, whole browser, ms of CPU, median of {rounds} "
              f"(min to max); the blank page by the same windows",
              f"{spread(frame)}; blank page {spread(blank_frame)}",
              f"< {FRAME_COST_TARGET_MS:g}", statistics.median(frame) < FRAME_COST_TARGET_MS)


def measure(root, rounds):
    server = StaticServer(root)
    page = server.url("index.html")
    table = Table()
    try:
        with Browser(800, 600) as browser:
            # The browser's first navigation: the page's icon is asked for once per browser.
            download_rows(table, browser, server, root, page)
            timing_rows(table, browser, page)
            counts = cpu_counts(browser, page, rounds)
    finally:
        server.stop()
    cpu_rows(table, counts, rounds)
    table.print()
    print()
    print("Where the page's work per frame goes, ms of CPU, median (min to max):")
    for name, _ in PARTS:
        print(f"- {name}: {spread([c['parts'][name] for c in counts['page']])}")
    return table


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default="build-web")
    parser.add_argument("--rounds", type=int, default=7,
                        help="rounds of the page and the blank page (at least 5)")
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
