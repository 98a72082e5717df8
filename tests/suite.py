"""make test's driver: runs the steps of the whole suite one after another, each with its
output in build-test/logs/STEP.log, prints a line per step (and, for a step that fails, what
failed in it), and ends with one verdict line naming what ran, what was skipped and what
failed.

    python3 tests/suite.py STEP...   each STEP a make target of the Makefile's suite

The steps run in order; a step whose build failed stops the steps that need it (a test step
needs its build), the others still run so that the verdict is complete."""
import os
import re
import subprocess
import sys
import time

LOG_DIR = os.path.join("build-test", "logs")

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
CTEST_LINE = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) \.*\**(\w+)")


def ctest_failures(log):
    """The failed tests' own lines and output, from a log of ctest --output-on-failure."""
    blocks, current = [], None
    for line in log.splitlines():
        match = CTEST_LINE.match(line)
        if match:
            current = [line] if match[2] != "Passed" else None
            if current is not None:
                blocks.append(current)
        elif current is not None and not line.startswith(("The following tests", "Label Time")):
            current.append(line)
    return ["\n".join(block).rstrip() for block in blocks]


def summary(log):
    """What a step's log says of its tests: (text, failed test names), or (None, [])."""
    result = None
    for result in CTEST_RESULT.finditer(log):
        pass
    if result is None:
        return None, []
    failed = re.findall(r"^\s*\d+ - (\S+) \((?!Skipped)", log, re.M)
    # A test that did not run is no pass: the verdict names it.
    skipped = re.findall(r"^\s*\d+ - (\S+) \(Skipped\)", log, re.M)
    text = f"{result[3]} tests, {result[2]} failed"
    if skipped:
        text += f", {len(skipped)} skipped: {', '.join(skipped)}"
    return text, failed


def run(step, log_path):
    started = time.monotonic()
    with open(log_path, "w") as log:
        status = subprocess.run(["make", "--no-print-directory", step], stdout=log,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL).returncode
    return status, time.monotonic() - started


def report_failure(log_text, log_path):
    failures = ctest_failures(log_text)
    if failures:
        print("\n\n".join(failures))
    else:
        tail = log_text.rstrip().splitlines()[-60:]
        print("\n".join("    " + line for line in tail))
    print(f"    (the whole output: {log_path})")


def main(steps):
    os.makedirs(LOG_DIR, exist_ok=True)
    passed, failed, skipped = [], [], []
    ok = set()
    for step in steps:
        name, needs = STEPS[step]
        if any(n in steps and n not in ok for n in needs):
            skipped.append(name)
            print(f"  skipped  {name} (a step it needs failed)", flush=True)
            continue
        log_path = os.path.join(LOG_DIR, step.removeprefix("suite-") + ".log")
        status, seconds = run(step, log_path)
        with open(log_path, errors="replace") as f:
            log_text = f.read()
        tests, failed_tests = summary(log_text)
        detail = f", {tests}" if tests else ""
        if status == 0:
            ok.add(step)
            passed.append(name + (f" ({tests})" if tests else ""))
            print(f"  ok       {name} ({seconds:.0f} s{detail})", flush=True)
        else:
            failed.append(name + (f" ({', '.join(failed_tests)})" if failed_tests else ""))
            print(f"  FAILED   {name} ({seconds:.0f} s{detail})", flush=True)
            report_failure(log_text, log_path)
    verdict = "passed" if not failed and not skipped else "FAILED"
    line = f"make test {verdict}: ran " + "; ".join(passed + failed)
    if failed:
        line += ". Failed: " + "; ".join(failed)
    if skipped:
        line += ". Not run: " + ", ".join(skipped)
    print(line + ".")
    return 0 if verdict == "passed" else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
