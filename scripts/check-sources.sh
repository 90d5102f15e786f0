#!/usr/bin/env bash
# Compiles every source, test and benchmark file of the project on its own
# with clang, as a syntax pass at -Wall -Wextra -Werror: a file that uses a
# name without including its header fails here even when the unity batches
# of the test build bring the header in from a neighbour, and clang's
# warnings are caught beside g++'s. The flags of each file come from a
# configuration with the batches off (build/check); nothing is linked.
# CHECK_BUILT=DIR takes the files that the clang build in DIR compiled (at
# -Werror, with the same warnings) as checked: CI passes its fuzz build.
# NVX_JOBS=N runs N compilers at a time (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/check
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DNVX_TESTS=ON -DNVX_BENCH=ON -DNVX_UNITY_TESTS=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# Sources generated at build time (Qt's moc and the like) must exist before
# the files that include them can be checked.
if ninja -C "$build" -t targets all 2>/dev/null | grep -q '_autogen:'; then
  ninja -C "$build" $(ninja -C "$build" -t targets all | sed -n 's/^\([^:]*_autogen\): .*/\1/p') >/dev/null
fi
python3 - "$build" "${NVX_JOBS:-$(nproc)}" "${CHECK_BUILT:-}" <<'PY'
import concurrent.futures, json, os, shlex, subprocess, sys
build, jobs, built = sys.argv[1], int(sys.argv[2]), sys.argv[3]
root = os.getcwd()
seen, units, compiled = set(), [], 0


def built_object(entry, args):
    # The object the other build made of the same file (the same targets
    # and paths below its folder), newer than the file itself.
    if not built or "-o" not in args:
        return False
    out = args[args.index("-o") + 1]
    obj = os.path.join(built, os.path.relpath(os.path.join(entry["directory"], out), build))
    try:
        return os.path.getmtime(obj) >= os.path.getmtime(entry["file"])
    except OSError:
        return False


for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    # Only the project's own files: generated sources live in the build folder.
    if not path.startswith(root + os.sep) or path.startswith(os.path.realpath(build) + os.sep):
        continue
    if path in seen:
        continue
    seen.add(path)
    args = entry.get("arguments") or shlex.split(entry["command"])
    if built_object(entry, args):
        compiled += 1
        continue
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a == "-c":
            continue
        out.append(a)
    out += ["-fsyntax-only", "-Werror"]
    units.append((path, entry["directory"], out))

def check(unit):
    path, cwd, cmd = unit
    r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
    return path, r.returncode, r.stderr

failed = []
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    for path, code, err in pool.map(check, units):
        if code != 0:
            failed.append(os.path.relpath(path, root))
            sys.stdout.write(err)
print(f"check-sources: {len(units)} files compiled on their own with clang, {len(failed)} failed"
      + (f"; {compiled} more compiled by the build in {built}" if built else ""))
for f in failed:
    print("  " + f)
sys.exit(1 if failed else 0)
PY
