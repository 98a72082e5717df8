#!/usr/bin/env python3
"""make test's driver on made-up logs and reports: what a running step is said to be doing,
which tests a JUnit report of ctest shows as skipped, the verdict line, and the heartbeat of a
step that runs on."""
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import suite  # noqa: E402

# A ctest -j run half way: three tests started, one finished.
CTEST_LOG = """Test project /src/build-test
    Start 12: e2e_window
    Start  3: e2e_wayland
    Start 40: OutputFile.Abandoned
 1/160 Test #40: OutputFile.Abandoned .............   Passed    0.01 sec
"""

# One of each: a GoogleTest case that skipped, a Python test file that passed with skipped
# cases (plain, with a docstring, subtests), a file that skipped whole, and one that passed.
JUNIT = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="4" failures="0" skipped="2">
  <testcase name="OutputFile.Refused" status="notrun">
    <skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>[ RUN      ] OutputFile.Refused
/src/tests/unit/output_file_test.cpp:131: Skipped
root may write any file
[  SKIPPED ] OutputFile.Refused (0 ms)
</system-out>
  </testcase>
  <testcase name="e2e_tools" status="run">
    <system-out>test_a (__main__.Tools.test_a) ... ok
test_b (__main__.Tools.test_b) ... skipped 'needs root'
test_c (__main__.Tools.test_c)
A case with a docstring. ... skipped 'no private mount'
test_d (__main__.Tools.test_d) ...
  test_d (__main__.Tools.test_d) (size=1) ... skipped 'no private mount'
  test_d (__main__.Tools.test_d) (size=2) ... skipped 'no private mount'

OK (skipped=4)
</system-out>
  </testcase>
  <testcase name="e2e_package" status="notrun">
    <skipped message="SKIP_RETURN_CODE=77"/>
    <system-out>no package in build-package: run make package first
</system-out>
  </testcase>
  <testcase name="e2e_trace" status="run">
    <system-out>test_a (__main__.Trace.test_a) ... ok
</system-out>
  </testcase>
</testsuite>
"""


class Progress(unittest.TestCase):
    def test_what_a_running_step_is_doing(self):
        cases = [
            ("a test step names the tests running", CTEST_LOG,
             "1 done, running e2e_window, e2e_wayland"),
            ("a build step its last line, in one line of single spaces",
             "-- Configuring done\n[ 45%] Building raster.o\n#2548\tNEW  cov: 175\n\n",
             "#2548 NEW cov: 175"),
            ("a step that wrote nothing", "", "no output yet"),
        ]
        for name, log, want in cases:
            with self.subTest(name):
                self.assertEqual(suite.progress(log), want)


class Failures(unittest.TestCase):
    def test_a_failed_tests_block_holds_its_output_and_not_the_passed_tests_after_it(self):
        # With -j, other tests start while a failed one's output is printed.
        log = (" 1/4 Test  #2: e2e_window .......***Failed    9.10 sec\n"
               "AssertionError: no window\n"
               "        Start  4: e2e_gif\n"
               " 2/4 Test  #1: e2e_trace ........   Passed    1.00 sec\n"
               " 3/4 Test  #4: OutputFile.Root ..***Skipped   0.00 sec\n"
               " 4/4 Test  #3: e2e_web ..........***Timeout 600.00 sec\n"
               "\n67% tests passed, 2 tests failed out of 3\n")
        self.assertEqual(suite.ctest_failures(log), [
            " 1/4 Test  #2: e2e_window .......***Failed    9.10 sec\nAssertionError: no window",
            " 4/4 Test  #3: e2e_web ..........***Timeout 600.00 sec"])


class Skipped(unittest.TestCase):
    def test_a_report_names_every_skipped_test_and_case_with_its_reason(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "tests.xml")
            with open(path, "w") as f:
                f.write(JUNIT)
            self.assertEqual(suite.skipped_tests(path), [
                ("OutputFile.Refused", "root may write any file"),
                ("e2e_tools Tools.test_b", "needs root"),
                ("e2e_tools Tools.test_c", "no private mount"),
                ("e2e_tools Tools.test_d", "no private mount"),
                ("e2e_package", "no package in build-package: run make package first"),
            ])

    def test_without_a_report_the_log_still_names_the_whole_tests_that_did_not_run(self):
        self.assertEqual(suite.skipped_tests("/nonexistent/tests.xml"), [])
        log = ("99% tests passed, 1 tests failed out of 160\n\n"
               "The following tests did not run:\n\t154 - OutputFile.Refused (Skipped)\n\n"
               "The following tests FAILED:\n\t 12 - e2e_window (Failed)\n")
        self.assertEqual(suite.summary(log),
                         ("160 tests, 1 failed", ["e2e_window"], ["OutputFile.Refused"]))


class Verdict(unittest.TestCase):
    def test_the_verdict_names_the_skipped_tests_once_each_by_reason(self):
        skipped = [("OutputFile.Refused", "root may write any file")] * 2 + [
            (f"e2e_valgrind Run.test_{k}", "no valgrind") for k in range(4)]
        line = suite.verdict(["tests (160 tests, 0 failed, 5 skipped)"], [], [], skipped)
        self.assertTrue(line.startswith("make test passed: ran tests"), line)
        self.assertIn("Skipped: OutputFile.Refused (root may write any file); "
                      "4 cases of e2e_valgrind Run.test_0 (no valgrind).", line)

    def test_a_failed_or_missing_step_fails_the_verdict(self):
        for failed, not_run in [(["build"], []), ([], ["tests"])]:
            with self.subTest(failed=failed, not_run=not_run):
                line = suite.verdict(["formatting"], failed, not_run, [])
                self.assertTrue(line.startswith("make test FAILED"), line)
                self.assertNotIn("Skipped", line)


class Heartbeat(unittest.TestCase):
    def test_a_step_that_runs_on_says_what_it_is_doing_until_it_ends(self):
        # The step waits for a file that the first heartbeat makes, so that it runs at least
        # one heartbeat long however busy the machine is.
        with tempfile.TemporaryDirectory() as folder:
            release = os.path.join(folder, "release")
            log = os.path.join(folder, "step.log")
            step = ["sh", "-c", f"echo '    Start  7: e2e_slow'; until [ -e {release} ]; do "
                    "sleep 0.01; done; exit 3"]
            beats = []

            def beat(line):
                beats.append(line)
                open(release, "w").close()

            status, _ = suite.run(step, log, "tests", heartbeat=0.05, beat=beat)
        self.assertEqual(status, 3)
        self.assertGreaterEqual(len(beats), 1)
        self.assertRegex(beats[0], r"^  \.\.\.      tests \d+ s: 0 done, running e2e_slow$")


if __name__ == "__main__":
    unittest.main(verbosity=2)
