"""Where a fresh browser's time goes from a navigation to the page's first present, from a
DevTools protocol trace of that navigation (web_bench.py's "where the first present's time
goes"): when the document's parsing began, when the script that makes the first present began,
the program's code compiled and its instance made (the page's own; the floor has none), the
functions compiled at their first call before the present, and the present itself.

Tracing slows the browser down: these times are longer than the untraced row's and are for
reading beside each other."""
import statistics

from browser import Browser

CATEGORIES = ["devtools.timeline", "v8", "v8.wasm", "blink.user_timing", "loading"]

# (key, what it is): the phases in the order a navigation passes them, in ms from its start.
PHASES = [
    ("arrived", "the document's last byte has come (its navigation timing)"),
    ("parse", "its parsing begins"),
    ("script", "the script that makes the first present begins"),
    ("compiled", "the program's code is compiled"),
    ("instance", "its instance is made"),
    ("present", "the first present"),
]


def main_thread(events, url):
    """The navigation's start (µs) and the (pid, tid) of the main thread of the page at `url`."""
    for event in events:
        if (event["name"] == "navigationStart" and
                event.get("args", {}).get("data", {}).get("documentLoaderURL") == url):
            return event["ts"], (event["pid"], event["tid"])
    raise RuntimeError(f"no navigation to {url} in the trace")


def phases(events, url, present_ms, arrived_ms):
    """The PHASES of one traced navigation (those it passed), and "lazy": the count and total
    ms of the functions compiled at their first call before the present."""
    start, thread = main_thread(events, url)
    present = start + present_ms * 1000
    mine = sorted((e for e in events if (e["pid"], e["tid"]) == thread and e.get("ph") == "X"
                   and start <= e["ts"] <= present), key=lambda e: e["ts"])

    def ms(us):
        return (us - start) / 1000

    found = {"present": present_ms, "arrived": arrived_ms}
    parses = [e for e in mine if e["name"] == "ParseHTML" and
              e.get("args", {}).get("beginData", {}).get("url") == url]
    if parses:
        found["parse"] = ms(parses[0]["ts"])
    scripts = [e for e in mine if e["name"] == "EvaluateScript"]
    if scripts:
        found["script"] = ms(scripts[-1]["ts"])
    for key, name in (("compiled", "wasm.SyncCompile"), ("instance", "wasm.SyncInstantiate")):
        done = [e for e in mine if e["name"] == name]
        if done:
            found[key] = ms(done[-1]["ts"] + done[-1].get("dur", 0))
    lazy = [e.get("dur", 0) / 1000 for e in mine if e["name"] == "wasm.CompileLazy"]
    found["lazy"] = (len(lazy), sum(lazy))
    return found


def traced_first_present(url):
    with Browser(800, 600) as browser:
        browser.start_trace(CATEGORIES)
        browser.navigate(url)
        browser.wait_for("balls.screen && balls.screen.presents >= 1")
        present = browser.evaluate("balls.screen.presentTimes[0]")
        arrived = browser.evaluate("performance.getEntriesByType('navigation')[0].responseEnd")
        events = browser.end_trace()
    return phases(events, url, present, arrived)


def breakdown(sides, navigations):
    """`sides`: [(name, url)], traced in turn, `navigations` fresh browsers each. Lines that
    give each phase's median for each side, and the functions compiled at first call."""
    found = {name: [] for name, _ in sides}
    for _ in range(navigations):
        for name, url in sides:
            found[name].append(traced_first_present(url))
    lines = []
    for key, what in PHASES:
        values = []
        for name, _ in sides:
            passed = [f[key] for f in found[name] if key in f]
            values.append(f"{statistics.median(passed):.1f}" if passed else "-")
        lines.append(f"- {what}: {' / '.join(values)}")
    lazy = []
    for name, _ in sides:
        count = statistics.median(f["lazy"][0] for f in found[name])
        total = statistics.median(f["lazy"][1] for f in found[name])
        lazy.append(f"{count:.0f} in {total:.1f} ms" if count else "none")
    lines.append(f"- functions compiled at their first call before the present: "
                 f"{' / '.join(lazy)}")
    return lines
