#!/usr/bin/env python3
"""Runs a build's compile commands as a syntax pass (-fsyntax-only -Werror).

Usage: syntax-pass.py BUILD JOBS [--skip-listed DIR] [--label TEXT]

BUILD is a configured build folder with compile_commands.json; the
project's own files among its commands are passed (sources the build
generates are left out). --skip-listed DIR leaves out the files another
configured build in DIR compiles on its own (its compile_commands.json
lists them: that build fails on any of them that does not compile). Prints
what failed and a summary line; exits 1 when any failed.
"""
import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def listed(folder):
    files = set()
    for entry in json.load(open(os.path.join(folder, "compile_commands.json"))):
        files.add(os.path.realpath(os.path.join(entry["directory"], entry["file"])))
    return files


def syntax_command(entry):
    args = entry.get("arguments") or shlex.split(entry["command"])
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a != "-c":
            out.append(a)
    return out + ["-fsyntax-only", "-Werror"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("jobs", type=int)
    parser.add_argument("--skip-listed", default="")
    parser.add_argument("--label", default="files compiled on their own")
    a = parser.parse_args()
    root = os.getcwd()
    build = os.path.realpath(a.build)
    other = listed(a.skip_listed) if a.skip_listed else set()
    seen, units, skipped = set(), [], 0
    for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if not path.startswith(root + os.sep) or path.startswith(build + os.sep):
            continue
        if path in seen:
            continue
        seen.add(path)
        if path in other:
            skipped += 1
            continue
        units.append((path, entry["directory"], syntax_command(entry)))

    def check(unit):
        path, cwd, cmd = unit
        r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
        return path, r.returncode, r.stderr

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max(1, a.jobs)) as pool:
        for path, code, err in pool.map(check, units):
            if code != 0:
                failed.append(os.path.relpath(path, root))
                sys.stdout.write(err)
    print(f"{a.label}: {len(units)} checked, {len(failed)} failed, {skipped} compiled by a build")
    for f in failed:
        print("  " + f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
