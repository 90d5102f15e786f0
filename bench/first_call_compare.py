#!/usr/bin/env python3
"""Side by side: the first and the second run of large linear-algebra
statements in one program, timed inside the program with tic/toc (start-up
does not count), for nvx and GNU Octave (octave-cli) on the same source.
Runs alternate between the two programs; medians are printed with the
ratios nvx / Octave. One OpenBLAS thread for both unless the environment
says otherwise.

    bench/first_call_compare.py [--nvx build/bench/nvx] [--octave octave-cli]
                                [--runs 7] [--n N] [statement ...]
"""
import argparse
import os
import statistics
import subprocess
import tempfile

# name, setup at size n, statement, default n
STATEMENTS = [
    ("solve", "a = rand({n}); b = ones({n}, 1);", "x = a \\ b", 1000),
    ("inv", "a = rand({n});", "b = inv(a)", 1000),
    ("svd", "a = rand({n});", "s = svd(a)", 500),
    ("eig", "a = rand({n});", "e = eig(a)", 500),
    ("mtimes", "a = rand({n});", "b = a * a", 1000),
]

SCRIPT = """{setup}
tic; {stmt}; t1 = toc;
tic; {stmt}; t2 = toc;
fprintf('%.6f %.6f\\n', t1, t2);
"""


def times(command, script, env):
    out = subprocess.run(command + [script], env=env, capture_output=True, text=True)
    first, again = out.stdout.split()[-2:]
    return float(first), float(again)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nvx", default="build/bench/nvx")
    parser.add_argument("--octave", default="octave-cli")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--n", type=int, default=0, help="one size for every statement")
    parser.add_argument("statements", nargs="*")
    args = parser.parse_args()
    env = dict(os.environ)
    env.setdefault("OPENBLAS_NUM_THREADS", "1")
    programs = [("nvx", [os.path.abspath(args.nvx)]), ("octave", [args.octave, "-q"])]
    print(f"{'statement':24s} {'nvx first':>10s} {'again':>8s} {'octave first':>13s} "
          f"{'again':>8s} {'ratio first':>12s} {'again':>6s}")
    with tempfile.TemporaryDirectory() as folder:
        for name, setup, stmt, n in STATEMENTS:
            if args.statements and name not in args.statements:
                continue
            n = args.n or n
            # A script name that no built-in of either program has.
            script = os.path.join(folder, f"first_call_{name}.m")
            with open(script, "w") as f:
                f.write(SCRIPT.format(setup=setup.format(n=n), stmt=stmt))
            runs = {p: [] for p, _ in programs}
            for _ in range(args.runs):
                for p, command in programs:
                    runs[p].append(times(command, script, env))
            med = {p: (statistics.median(t[0] for t in r), statistics.median(t[1] for t in r))
                   for p, r in runs.items()}
            nf, na = med["nvx"]
            of, oa = med["octave"]
            print(f"{stmt + ' (n ' + str(n) + ')':24s} {nf:10.4f} {na:8.4f} {of:13.4f} "
                  f"{oa:8.4f} {nf / of:12.2f} {na / oa:6.2f}", flush=True)


if __name__ == "__main__":
    main()
