#!/usr/bin/env python3
"""Chooses what the Release job runs, from the sanitizer job's reports.

Usage: release-selection.py DIR

DIR holds the sanitizer job's GoogleTest XML reports (one per test
program). Prints one line per test program that has work for Release:
the program's name, a tab, and a GoogleTest filter of its tests that the
sanitizer job skipped or ran cut down (those that recorded the property
"release_whole"). The Release job runs only these: every other test ran
whole under the sanitizers already.
"""
import glob
import os
import sys
import xml.etree.ElementTree as ET


def selected(case):
    if case.get("result") == "skipped" or case.get("status") == "notrun" or \
            case.find("skipped") is not None:
        return "DISABLED_" not in case.get("name", "")
    for prop in case.iter("property"):
        if prop.get("name") == "release_whole":
            return True
    # Older GoogleTest versions write recorded properties as attributes.
    return case.get("release_whole") is not None


def main(folder):
    for path in sorted(glob.glob(os.path.join(folder, "*.xml"))):
        program = os.path.splitext(os.path.basename(path))[0]
        try:
            root = ET.parse(path).getroot()
        except ET.ParseError:
            continue  # the summary reports an unreadable report
        names = [f"{c.get('classname')}.{c.get('name')}" for c in root.iter("testcase") if selected(c)]
        if names:
            print(f"{program}\t{':'.join(names)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
