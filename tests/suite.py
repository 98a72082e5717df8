"""make test's driver: runs the steps of the whole suite one after another, each with its
output in build-test/logs/STEP.log, prints a line per step (and, for a step that fails, what
failed in it), and ends with one verdict line naming what ran, what failed and which tests
were skipped.

    python3 tests/suite.py STEP...   each STEP a make target of the Makefile's suite

The steps run in order; a step whose build failed stops the steps that need it (a test step
needs its build), the others still run so that the verdict is complete. While a step runs, a
line every HEARTBEAT_SECONDS says how long it has run and what it is doing. A test step that
writes CTest's JUnit report beside its log (STEP.xml) has its skipped tests named, whole
tests and single cases of a Python test file alike."""
import os
import re
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

LOG_DIR = os.path.join("build-test", "logs")
HEARTBEAT_SECONDS = 30
# The widest a heartbeat line grows before it is cut.
LINE_WIDTH = 100

# Step target: (what the verdict calls it, the steps it needs).
STEPS = {
    "suite-format": ("formatting", []),
    "suite-i386": ("32-bit replay build", []),
    "suite-package": ("Debian package", []),
    "suite-arm64-package": ("arm64 package", []),
    "suite-web": ("web page build", []),
    "suite-build": ("build", ["suite-i386", "suite-package", "suite-arm64-package",
                              "suite-web"]),
    "suite-tests": ("tests", ["suite-build"]),
    "suite-asan-build": ("sanitizer build", []),
    "suite-asan-tests": ("sanitizer tests", ["suite-asan-build"]),
    "suite-fuzz": ("fuzzer", []),
}

CTEST_RESULT = re.compile(r"(\d+)% tests passed, (\d+) tests failed out of (\d+)")
CTEST_LINE = re.compile(r"^\s*\d+/\d+ Test\s+#(\d+): (\S+) \.*\s*\**(\w+)")
CTEST_START = re.compile(r"^\s*Start\s+(\d+): (\S+)$")
# A Python test case's line in unittest's verbose run, and the end of a line that says the case
# skipped: on the same line, on its docstring's line, or after what the case printed.
PYTHON_CASE = re.compile(r"^\s*\w+ \(([\w.]+)\)")
PYTHON_SKIP = re.compile(r"(?:^| \.\.\. )skipped '(.*)'$")


def ctest_failures(log):
    """The failed tests' own lines and output, from a log of ctest --output-on-failure."""
    blocks, current = [], None
    for line in log.splitlines():
        match = CTEST_LINE.match(line)
        if match:
            current = [line] if match[3] not in ("Passed", "Skipped") else None
            if current is not None:
                blocks.append(current)
        elif CTEST_RESULT.search(line):
            current = None
        elif current is not None and not CTEST_START.match(line):
            current.append(line)
    return ["\n".join(block).rstrip() for block in blocks]


def summary(log):
    """What a step's log says of its tests: (text, failed test names, skipped test names), or
    (None, [], [])."""
    result = None
    for result in CTEST_RESULT.finditer(log):
        pass
    if result is None:
        return None, [], []
    failed = re.findall(r"^\s*\d+ - (\S+) \((?!Skipped)", log, re.M)
    # A test that did not run is no pass: the verdict names it.
    skipped = re.findall(r"^\s*\d+ - (\S+) \(Skipped\)", log, re.M)
    return f"{result[3]} tests, {result[2]} failed", failed, skipped


def progress(log):
    """What a step is doing, from its log so far: the tests running and how many are done, for
    a test step; else its last line."""
    started, done = {}, set()
    for line in log.splitlines():
        if match := CTEST_START.match(line):
            started[match[1]] = match[2]
        elif match := CTEST_LINE.match(line):
            done.add(match[1])
    if started:
        running = [name for number, name in started.items() if number not in done]
        return f"{len(done)} done, running " + (", ".join(running) or "nothing")
    lines = [" ".join(line.split()) for line in log.splitlines() if line.strip()]
    return lines[-1] if lines else "no output yet"


def cut(text, width):
    return text if len(text) <= width else text[:width - 3] + "..."


def skip_reason(output):
    """Why a whole test skipped: GoogleTest's message after "Skipped", else its last line."""
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    for k, line in enumerate(lines[:-1]):
        if line.endswith(": Skipped"):
            return lines[k + 1]
    return lines[-1] if lines else "no reason given"


def python_skips(output):
    """The skipped cases of a Python test file's verbose output, as (Class.case, reason), each
    once (the subtests of a case that skip alike are one)."""
    skips, case = [], None
    for line in output.splitlines():
        if header := PYTHON_CASE.match(line):
            case = ".".join(header[1].split(".")[-2:])
        if (match := PYTHON_SKIP.search(line)) and case and (case, match[1]) not in skips:
            skips.append((case, match[1]))
    return skips


def skipped_tests(junit_path):
    """The skipped tests of a JUnit report of ctest, as (test, reason) pairs: a test that did not
    run as a whole, and each case a Python test file skipped as "TEST Class.case"."""
    try:
        root = ElementTree.parse(junit_path).getroot()
    except (OSError, ElementTree.ParseError):
        return []
    skipped = []
    for case in root.iter("testcase"):
        name, output = case.get("name"), case.findtext("system-out") or ""
        if case.find("skipped") is not None:
            skipped.append((name, skip_reason(output)))
            continue
        skipped += [(f"{name} {case}", reason) for case, reason in python_skips(output)]
    return skipped


def grouped(skipped):
    """Skipped tests by reason, for the verdict: the names, or their count past three."""
    by_reason = {}
    for name, reason in skipped:
        names = by_reason.setdefault(reason, [])
        if name not in names:
            names.append(name)
    parts = []
    for reason, names in by_reason.items():
        shown = ", ".join(names) if len(names) <= 3 else f"{len(names)} cases of {names[0]}"
        parts.append(f"{shown} ({reason})")
    return parts


def run(command, log_path, name, heartbeat=HEARTBEAT_SECONDS, beat=print):
    """Runs `command` with its output in log_path, calling `beat` with a line every
    `heartbeat` seconds until it ends. Returns (status, seconds)."""
    started = time.monotonic()
    with open(log_path, "w") as log:
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL)
        while True:
            try:
                status = process.wait(timeout=heartbeat)
                break
            except subprocess.TimeoutExpired:
                with open(log_path, errors="replace") as f:
                    doing = progress(f.read())
                elapsed = f"{time.monotonic() - started:.0f} s"
                beat(cut(f"  ...      {name} {elapsed}: {doing}", LINE_WIDTH))
    return status, time.monotonic() - started


def report_failure(log_text, log_path):
    failures = ctest_failures(log_text)
    if failures:
        print("\n\n".join(failures))
    else:
        tail = log_text.rstrip().splitlines()[-60:]
        print("\n".join("    " + line for line in tail))
    print(f"    (the whole output: {log_path})")


def say(line):
    print(line, flush=True)


def run_step(step, name):
    """Runs one step and prints its line. Returns (status, its text for the verdict, its
    skipped tests)."""
    base = os.path.join(LOG_DIR, step.removeprefix("suite-"))
    log_path, junit_path = base + ".log", base + ".xml"
    if os.path.exists(junit_path):
        os.remove(junit_path)
    status, seconds = run(["make", "--no-print-directory", step], log_path, name, beat=say)
    with open(log_path, errors="replace") as f:
        log_text = f.read()
    tests, failed_tests, log_skipped = summary(log_text)
    # The JUnit report gives the reasons, and the cases a Python test file skipped; without one
    # the log still names the whole tests that did not run.
    skipped = skipped_tests(junit_path) or [(test, "see the log") for test in log_skipped]
    if skipped:
        tests = (f"{tests}, " if tests else "") + f"{len(skipped)} skipped"
    detail = f", {tests}" if tests else ""
    print(f"  {'ok' if status == 0 else 'FAILED':8} {name} ({seconds:.0f} s{detail})", flush=True)
    for test, reason in skipped:
        print(f"             skipped {test}: {reason}")
    if status != 0:
        report_failure(log_text, log_path)
        tests = ", ".join(failed_tests) if failed_tests else None
    return status, name + (f" ({tests})" if tests else ""), skipped


def verdict(passed, failed, not_run, skipped):
    """The last line of make test."""
    result = "passed" if not failed and not not_run else "FAILED"
    line = f"make test {result}: ran " + "; ".join(passed + failed)
    if failed:
        line += ". Failed: " + "; ".join(failed)
    if not_run:
        line += ". Not run: " + ", ".join(not_run)
    if skipped:
        line += ". Skipped: " + "; ".join(grouped(skipped))
    return line + "."


def main(steps):
    os.makedirs(LOG_DIR, exist_ok=True)
    passed, failed, not_run, skipped = [], [], [], []
    ok = set()
    for step in steps:
        name, needs = STEPS[step]
        if any(n in steps and n not in ok for n in needs):
            not_run.append(name)
            print(f"  not run  {name} (a step it needs failed)", flush=True)
            continue
        status, text, step_skipped = run_step(step, name)
        skipped += step_skipped
        if status == 0:
            ok.add(step)
            passed.append(text)
        else:
            failed.append(text)
    print(verdict(passed, failed, not_run, skipped))
    return 0 if not failed and not not_run else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
