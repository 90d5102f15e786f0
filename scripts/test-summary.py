#!/usr/bin/env python3
"""Sums up the GoogleTest XML reports of CI's jobs.

Usage: test-summary.py JOB=DIR [JOB=DIR ...]

Prints each job's passed, skipped and failed test cases, then every case
that a job skipped with the jobs where it ran. A case that no job runs is
an error: it checks nothing anywhere. Disabled tests (DISABLED_ in their
name) are switched off on purpose and only listed. Exits 1 on any failed case, or any
case skipped everywhere.
"""
import glob
import os
import sys
import xml.etree.ElementTree as ET

from gtest_reports import program_of, skipped


def read_job(folder):
    cases = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.xml"))):
        program = program_of(path)
        try:
            root = ET.parse(path).getroot()
        except ET.ParseError as e:
            cases[f"{program}: report"] = ("failed", f"unreadable report: {e}")
            continue
        for case in root.iter("testcase"):
            name = f"{program}: {case.get('classname')}.{case.get('name')}"
            if case.find("failure") is not None or case.find("error") is not None:
                cases[name] = ("failed", "")
            elif skipped(case):
                note = case.find("skipped")
                why = (note.get("message") if note is not None else "") or ""
                cases[name] = ("skipped", why.strip().splitlines()[0] if why.strip() else "")
            else:
                cases[name] = ("passed", "")
    return cases


def main(args):
    jobs = []
    for arg in args:
        job, _, folder = arg.partition("=")
        jobs.append((job, read_job(folder)))
    failed = skipped_everywhere = 0
    for job, cases in jobs:
        counts = {"passed": 0, "skipped": 0, "failed": 0}
        for status, _ in cases.values():
            counts[status] += 1
        print(f"{job}: {counts['passed']} passed, {counts['skipped']} skipped, {counts['failed']} failed")
        for name, (status, _) in sorted(cases.items()):
            if status == "failed":
                print(f"  failed: {name}")
        failed += counts["failed"]
    names = sorted({n for _, cases in jobs for n in cases})
    disabled = [n for n in names if "DISABLED_" in n]
    if disabled:
        print(f"{len(disabled)} disabled tests, run only by hand (--gtest_also_run_disabled_tests):")
        for name in disabled:
            print(f"  {name}")
    for name in names:
        if "DISABLED_" in name:
            continue
        states = [(job, cases.get(name, ("absent", ""))) for job, cases in jobs]
        skips = [(job, why) for job, (status, why) in states if status == "skipped"]
        if not skips:
            continue
        ran = [job for job, (status, _) in states if status in ("passed", "failed")]
        where = f"runs in {', '.join(ran)}" if ran else "RUNS IN NO JOB"
        reasons = "; ".join(f"{job}: {why}" if why else job for job, why in skips)
        print(f"skipped in {reasons} -> {where}: {name}")
        if not ran:
            skipped_everywhere += 1
    total = sum(1 for _, cases in jobs for s, _ in cases.values() if s == "passed")
    print(f"test-summary: {total} passed, {failed} failed, {skipped_everywhere} skipped in every job")
    return 1 if failed or skipped_everywhere else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
