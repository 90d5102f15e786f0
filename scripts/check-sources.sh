#!/usr/bin/env bash
# Compiles every source, test and benchmark file of the project on its own
# with clang, as a syntax pass at -Wall -Wextra -Werror: a file that uses a
# name without including its header fails here even when the unity batches
# of the test build bring the header in from a neighbour, and clang's
# warnings are caught beside g++'s. The flags of each file come from a
# configuration with the batches off (build/check); nothing is linked.
# CHECK_JOBS=N runs N compilers at a time (default: one per core).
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
python3 - "$build" "${CHECK_JOBS:-$(nproc)}" <<'PY'
import concurrent.futures, json, os, shlex, subprocess, sys
build, jobs = sys.argv[1], int(sys.argv[2])
root = os.getcwd()
seen, units = set(), []
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    # Only the project's own files: generated sources live in the build folder.
    if not path.startswith(root + os.sep) or path.startswith(os.path.realpath(build) + os.sep):
        continue
    if path in seen:
        continue
    seen.add(path)
    args = entry.get("arguments") or shlex.split(entry["command"])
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
print(f"check-sources: {len(units)} files compiled on their own with clang, {len(failed)} failed")
for f in failed:
    print("  " + f)
sys.exit(1 if failed else 0)
PY
