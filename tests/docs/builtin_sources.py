#!/usr/bin/env python3
"""Where each registered built-in is implemented, read from the sources.

  builtin_sources.py            names without a "### name" entry under docs/,
                                grouped by the file that implements them
  builtin_sources.py --all      every name and its folder, "name<TAB>dir"

The tables are read as text: the core functions (by opcode, through the
interpreter's dispatch table) and the rows of every table a host registers.
test_docs is the authority on what is registered; this is the helper that
tells a writer where to look.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

TABLES = [
    "builtin_tables/engine_tables.cpp",
    "builtin_tables/kernel_tables.cpp",
    "numerics/linalg/lapack_table.cpp",
    "numerics/analysis/control_model_table.cpp",
    "host/host_builtin_tables.cpp",
    "host/system/system_builtin_table.cpp",
    "host/files/runtime_files.cpp",
    "tools/nvx/runner.cpp",
]
SOURCE_DIRS = ["engine", "numerics", "kernel", "figures", "render", "host", "builtin_tables"]
CALLABLE = re.compile(r"^[A-Za-z_]\w*$")


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


def definitions():
    """Function name -> first .cpp file that defines it (a line that starts
    with a return type and the name, not a declaration)."""
    found = {}
    pattern = re.compile(r"^(?:static |inline |template <[^>]*>\s*)?(?:int|int32_t|void|bool)\s+(\w+)\(",
                         re.M)
    for top in SOURCE_DIRS:
        for base, _, files in os.walk(os.path.join(ROOT, top)):
            for name in sorted(files):
                if not name.endswith(".cpp"):
                    continue
                path = os.path.relpath(os.path.join(base, name), ROOT)
                text = read(path)
                for m in pattern.finditer(text):
                    end = text.find("\n", m.end())
                    line = text[m.start():end]
                    if line.rstrip().endswith(";"):
                        continue
                    found.setdefault(m.group(1), path)
    return found


def core_functions(defs):
    """Core function name -> implementing file, through opcode numbers."""
    opcode_names = {int(n): name for name, n in
                    re.findall(r"^\s*(Opcode\w+)\s*=\s*(\d+),", read("engine/bytecode/opcodes.h"), re.M)}
    dispatch = dict(re.findall(r"\{(Opcode\w+),\s*call\((\w+)", read("engine/vm/interp_dispatch.cpp")))
    out = {}
    for opcode, name in re.findall(r'\{(\d+),[^"]*"(\w+)"\}', read("engine/bytecode/opcode_core_functions.cpp")):
        fn = dispatch.get(opcode_names.get(int(opcode), ""), "")
        out[name] = defs.get(fn, "engine/vm (opcode %s)" % opcode)
    return out


def table_rows(defs):
    """(name, implementing file) of each callable row of the tables."""
    rows = []
    for table in TABLES:
        text = read(table)
        for row in re.split(r"\}\s*,|\),\s*\n(?=\s*NVX_)", text):
            if not row.lstrip().startswith(("{", "NVX_ROW", "NVX_SPECIAL")):
                continue
            names = re.findall(r'"([^"]*)"', row)
            called = [n for n in names if CALLABLE.match(n) and n not in ("fileio", "_")]
            if not called:
                continue
            fn = re.search(r"(?:&|NVX_ROW\(|NVX_SPECIAL\()\s*(\w+)", row)
            ident = fn.group(1) if fn else ""
            if row.lstrip().startswith("NVX_SPECIAL"):
                ident = "specialValueBuiltin"
            path = defs.get(ident)
            # Built-ins declared through a macro: "barBuiltin" runs barWorker.
            stem = ident[:-len("Builtin")] if ident.endswith("Builtin") else ident
            if path is None:
                path = defs.get(stem + "Worker")
            if path is None:
                path = header_of(ident) or header_of("BUILTIN(%s)" % stem)
            if path is None:
                # The kernel's table lists the plot commands.
                path = "figures/" if table.endswith("kernel_tables.cpp") else table
            rows.append((called[-1], path))
    return rows


def header_of(ident):
    if not ident:
        return None
    for top in SOURCE_DIRS:
        for base, _, files in os.walk(os.path.join(ROOT, top)):
            for name in sorted(files):
                if name.endswith(".h"):
                    path = os.path.relpath(os.path.join(base, name), ROOT)
                    if re.search(r"(?<!\w)%s(?!\w)" % re.escape(ident), read(path)):
                        return path
    return None


def implementations():
    """Name -> implementing file; an engine implementation owns the name."""
    defs = definitions()
    out = dict(core_functions(defs))
    for name, path in table_rows(defs):
        if name not in out or (not out[name].startswith("engine") and path.startswith("engine")):
            out[name] = path
    return out


def documented():
    names = set()
    for base, _, files in os.walk(os.path.join(ROOT, "docs")):
        for name in files:
            if name.endswith(".md"):
                with open(os.path.join(base, name), encoding="utf-8") as f:
                    names.update(line[4:].rstrip("\n") for line in f if line.startswith("### "))
    return names


def main():
    impl = implementations()
    if "--all" in sys.argv:
        for name in sorted(impl):
            print("%s\t%s" % (name, os.path.dirname(impl[name]) or impl[name]))
        return
    done = documented()
    groups = {}
    for name, path in impl.items():
        if name not in done:
            groups.setdefault(path, []).append(name)
    for path in sorted(groups):
        print("%s: %s" % (path, " ".join(sorted(groups[path]))))
    print("%d names without an entry" % sum(len(v) for v in groups.values()))


if __name__ == "__main__":
    main()
