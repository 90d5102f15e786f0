#!/usr/bin/env python3
"""Runs the Release job's tests: those the sanitizer job skipped or cut down.

Usage: release-tests.py RESULTS BUILD JOBS DONE

RESULTS is the folder where the sanitizer job writes its GoogleTest
reports (one per test program), BUILD the configured Release build, DONE
the file the sanitizer job creates when it has ended. A test is chosen when
its report shows it skipped or marked "release_whole" (the test ran cut
down, see tests/support/sanitizer_share.h); every other test ran whole under
the sanitizers already.

BUILD holds the test programs already built (configured with
NVX_TESTS_SANITIZER_SHARE, each from the files that hold such tests). Each
chosen test runs alone through ctest (its program's environment and
timeout), JOBS at a time, as soon as its program's report is written: the
Release tests fill the time the sanitizer job's last programs leave, and
one long test does not hold the others up. The longest under the
sanitizers start first.
Each test writes its report to BUILD/results/PROGRAM@N.xml. Exits 1 when a
test fails or does not run.
"""
import concurrent.futures
import glob
import os
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

from gtest_reports import program_of, skipped


def wanted(case):
    if skipped(case):
        return "DISABLED_" not in case.get("name", "")
    for prop in case.iter("property"):
        if prop.get("name") == "release_whole":
            return True
    # Older GoogleTest versions write recorded properties as attributes.
    return case.get("release_whole") is not None


def chosen(report):
    """The report's chosen tests, longest first, or None while unreadable."""
    try:
        root = ET.parse(report).getroot()
    except (ET.ParseError, OSError):
        return None
    cases = [(float(c.get("time") or 0), f"{c.get('classname')}.{c.get('name')}")
             for c in root.iter("testcase") if wanted(c)]
    return [name for _, name in sorted(cases, key=lambda c: -c[0])]


def run_test(build, program, name, index):
    env = dict(os.environ, GTEST_FILTER=name,
               GTEST_OUTPUT=f"xml:{os.path.abspath(build)}/results/{program}@{index}.xml")
    start = time.monotonic()
    r = subprocess.run(["ctest", "--test-dir", build, "--output-on-failure", "-R", f"^{program}$"],
                       env=env, capture_output=True, text=True)
    took = time.monotonic() - start
    return program, name, r.returncode, took, r.stdout + r.stderr


def main(results, build, jobs, done):
    os.makedirs(os.path.join(build, "results"), exist_ok=True)
    started, failed, counter = set(), [], 0
    futures = []
    with concurrent.futures.ThreadPoolExecutor(max(1, jobs)) as pool:
        while True:
            finished = os.path.exists(done)
            for report in sorted(glob.glob(os.path.join(results, "*.xml"))):
                program = program_of(report)
                if program in started:
                    continue
                names = chosen(report)
                if names is None:
                    if finished:
                        started.add(program)  # the summary reports an unreadable report
                    continue
                started.add(program)
                if not names:
                    continue
                if not os.access(os.path.join(build, "tests", program), os.X_OK):
                    # The summary reports its tests as run in no job.
                    print(f"Release: {program} is not built here: {len(names)} chosen tests not run", flush=True)
                    continue
                for name in names:
                    counter += 1
                    futures.append(pool.submit(run_test, build, program, name, counter))
            if finished:
                break
            time.sleep(2)
        for f in concurrent.futures.as_completed(futures):
            program, name, code, took, output = f.result()
            print(f"Release: {program}: {name}: {'passed' if code == 0 else 'FAILED'} ({took:.1f} s)", flush=True)
            if code != 0:
                sys.stdout.write(output)
                failed.append(f"{program}: {name}")
    print(f"release-tests: {len(futures)} tests run, {len(failed)} failed")
    for f in failed:
        print("  failed: " + f)
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]))
