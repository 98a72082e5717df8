"""The web page's figures: what it downloads, how soon after navigation its first frame is shown
with the browser already running, and the browser's CPU between frames against a blank page in
the same browser, read from /proc for all of the browser's processes.

    /usr/bin/python3 bench/web_bench.py [WEB_BUILD_DIR]     (make bench-web)
"""
import gzip
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from browser import Browser, StaticServer  # noqa: E402

DOWNLOAD_TARGET = 300 * 1024
FIRST_FRAME_TARGET_MS = 100
CPU_RATIO_TARGET = 1.2
NAVIGATIONS = 10
CPU_SECONDS = 10
CPU_ROUNDS = 3
# After a navigation the browser ends the previous page's process and finishes compiling the
# new one's code: measured from this long after it.
SETTLE_S = 5
# Between frames: from 150 ms after a frame to 30 ms before the next, over 20 frames.
FRAME_S = 0.58
AFTER_FRAME = 0.15
BEFORE_FRAME = 0.03
WINDOWS = 20
BLANK = "data:text/html,<!DOCTYPE html><title>blank</title><body style='background:#000'>"


def downloads(browser, url):
    """Every response of one navigation with the cache off: URL -> bytes on the wire."""
    browser.call("Network.enable")
    browser.call("Network.setCacheDisabled", cacheDisabled=True)
    browser.navigate(url)
    browser.wait_for("balls.screen && balls.screen.presents >= 2")
    urls, sizes = {}, {}
    for event in browser.events:
        params = event.get("params", {})
        if event.get("method") == "Network.responseReceived":
            urls[params["requestId"]] = params["response"]["url"]
        elif event.get("method") == "Network.loadingFinished":
            sizes[params["requestId"]] = params["encodedDataLength"]
    browser.call("Network.disable")
    return {urls[r].rsplit("/", 1)[-1]: n for r, n in sizes.items() if r in urls}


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


def cpu_percent(browser, url, settle=SETTLE_S):
    """The browser's CPU over CPU_SECONDS on `url`, frames and all, in % of one core."""
    browser.navigate(url)
    time.sleep(settle)
    snapshot, start = browser.cpu_snapshot(), time.monotonic()
    time.sleep(CPU_SECONDS)
    return 100 * browser.cpu_seconds_since(snapshot) / (time.monotonic() - start)


def cpu_between_frames(browser, url, frames_on_page, settle=SETTLE_S):
    """The browser's CPU in % of one core, counted only from AFTER_FRAME after each frame to
    BEFORE_FRAME before the next, over WINDOWS frames. The frames' times come from the page's
    clock once, before the first window: anything asked of the page later would add work of
    its own. On a page without frames they are imagined FRAME_S apart."""
    browser.navigate(url)
    time.sleep(settle)
    if frames_on_page:
        times = browser.evaluate("balls.screen.presentTimes.slice(-8).map("
                                 "t => performance.timeOrigin + t)")
        last = times[-1] / 1000
        period = (times[-1] - times[0]) / (len(times) - 1) / 1000
    else:
        last, period = time.time(), FRAME_S
    busy = spent = 0.0
    start = last + AFTER_FRAME
    for _ in range(WINDOWS):
        while start < time.time() + 0.005:
            start += period
        end = start + period - AFTER_FRAME - BEFORE_FRAME
        time.sleep(start - time.time())
        snapshot, t0 = browser.cpu_snapshot(), time.monotonic()
        time.sleep(max(0.0, end - time.time()))
        busy += browser.cpu_seconds_since(snapshot)
        spent += time.monotonic() - t0
        start += period
    return 100 * busy / spent


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-web")
    server = StaticServer(root)
    page = server.url("index.html")
    rows = []
    try:
        with Browser(800, 600) as browser:
            browser.navigate(page)  # the browser's own start-up is not counted
            browser.wait_for("balls.screen && balls.screen.presents >= 2")

            files = downloads(browser, page)
            total = sum(files.values())
            compressed = 0
            for name in files:
                with open(os.path.join(root, name), "rb") as f:
                    compressed += len(gzip.compress(f.read(), 9))
            detail = ", ".join(f"{name} {size / 1024:.1f}" for name, size in sorted(files.items()))
            rows.append(("download, KB",
                         f"{total / 1024:.1f} ({detail}); gzip {compressed / 1024:.1f}",
                         f"< {DOWNLOAD_TARGET // 1024}", total < DOWNLOAD_TARGET))

            shown, painted = first_frames(browser, page)
            rows.append(("navigation to first frame, ms (median / max)",
                         f"{statistics.median(shown):.1f} / {max(shown):.1f}",
                         f"< {FIRST_FRAME_TARGET_MS}", max(shown) < FIRST_FRAME_TARGET_MS))
            if painted:
                rows.append(("navigation to first contentful paint, ms (median / max)",
                             f"{statistics.median(painted):.1f} / {max(painted):.1f}", "", None))

            browser.navigate(page)
            browser.wait_for("balls.screen && balls.screen.presents >= 22", timeout=30)
            times = browser.evaluate("balls.screen.presentTimes")
            pauses = [b - a for a, b in zip(times[1:], times[2:])]
            rows.append(("pause, ms (mean / min / max)",
                         f"{statistics.mean(pauses):.2f} / {min(pauses):.2f} / {max(pauses):.2f}",
                         "580, mean within 2", abs(statistics.mean(pauses) - 580) < 2))

            # Alternating, so that a slow spell of the machine falls on both alike.
            page_cpu, blank_cpu, page_all, blank_all = [], [], [], []
            for _ in range(CPU_ROUNDS):
                blank_cpu.append(cpu_between_frames(browser, BLANK, False))
                page_cpu.append(cpu_between_frames(browser, page, True))
                blank_all.append(cpu_percent(browser, BLANK))
                page_all.append(cpu_percent(browser, page))
            between = statistics.mean(page_cpu) / max(statistics.mean(blank_cpu), 1e-9)
            overall = statistics.mean(page_all) / max(statistics.mean(blank_all), 1e-9)
            rows.append(("browser CPU between frames, % of a core (page / blank page)",
                         f"{statistics.mean(page_cpu):.2f} / {statistics.mean(blank_cpu):.2f}"
                         f" = {between:.2f} x", f"<= {CPU_RATIO_TARGET} x",
                         between <= CPU_RATIO_TARGET))
            rows.append(("browser CPU with the frames, % of a core (page / blank page)",
                         f"{statistics.mean(page_all):.2f} / {statistics.mean(blank_all):.2f}"
                         f" = {overall:.2f} x", "", None))
    finally:
        server.stop()

    print("| figure | measured | target | met |")
    print("|---|---|---|---|")
    for name, value, target, met in rows:
        print(f"| {name} | {value} | {target} | {'' if met is None else 'yes' if met else 'NO'} |")
    return 0 if all(met is not False for *_, met in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
