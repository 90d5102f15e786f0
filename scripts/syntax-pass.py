#!/usr/bin/env python3
"""Runs a build's compile commands as a syntax pass (-fsyntax-only -Werror).

Usage: syntax-pass.py BUILD JOBS [--skip-listed DIR] [--only PATH ...]
                      [--skip-objects] [--label TEXT]

BUILD is a configured build folder with compile_commands.json. By default
the project's own files are passed (sources the build generates are left
out); --only PATH (repeated) passes only the files below the folders
given instead, generated or not (the unity batches of the test programs,
say). --skip-listed DIR leaves out the
files another configured build in DIR compiles on its own (its
compile_commands.json lists them: that build fails on any of them that does
not compile); --skip-objects leaves out the files whose object BUILD made
already. Prints what failed and a summary line; exits 1 when any failed.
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
    out, skip, obj = [], False, None
    for a in args:
        if skip:
            skip, obj = False, a
            continue
        if a == "-o":
            skip = True
            continue
        if a != "-c":
            out.append(a)
    return out + ["-fsyntax-only", "-Werror"], obj


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("jobs", type=int)
    parser.add_argument("--skip-listed", default="")
    parser.add_argument("--only", action="append", default=[])
    parser.add_argument("--skip-objects", action="store_true")
    parser.add_argument("--label", default="files compiled on their own")
    a = parser.parse_args()
    root = os.getcwd()
    build = os.path.realpath(a.build)
    other = listed(a.skip_listed) if a.skip_listed else set()
    only = [os.path.realpath(p) + os.sep for p in a.only]
    seen, units, skipped = set(), [], 0
    for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if only:
            if not any(path.startswith(p) for p in only):
                continue
        elif not path.startswith(root + os.sep) or path.startswith(build + os.sep):
            continue
        if path in seen:
            continue
        seen.add(path)
        command, obj = syntax_command(entry)
        made = obj is not None and os.path.exists(os.path.join(entry["directory"], obj))
        if path in other or (a.skip_objects and made):
            skipped += 1
            continue
        units.append((path, entry["directory"], command))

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
