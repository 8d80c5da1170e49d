#!/usr/bin/python3
"""What the two programs are made of: each one's size, its sections, and the input
objects that add most to it, read from the link map that the build writes beside it
(Tarvik.map, x86_64/Tarvik64.map). No Wine needed.

    /usr/bin/python3 bench/sizes.py [BUILD_DIR] [--top N]

A figure, not a limit: the goal (at most 512 KiB each) is printed beside it.
"""

from __future__ import annotations

import argparse
import collections
import os
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
GOAL = 512 * 1024

# A map line naming an input section: " .text  0x00401000  0x1a4 libx.a(y.o)", or the
# name alone on its line and the rest on the next one (long names).
WHOLE = re.compile(r"^ (\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
NAME_ONLY = re.compile(r"^ (\.\S+)\s*$")
REST = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")


def output_section(name: str) -> str | None:
    """The image section an input section lands in; None for what is not in the file."""
    if name.startswith((".debug", ".bss", ".tbss")) or name == ".drectve":
        return None
    for kind in (".text", ".rdata", ".data", ".eh_frame", ".pdata", ".xdata", ".idata", ".rsrc",
                 ".CRT", ".tls", ".gcc_except_table", ".ctors", ".dtors"):
        if name == kind or name.startswith(kind + "$") or name.startswith(kind + "."):
            return kind
    return name


def short(obj: str) -> str:
    """libtarvik_win32.a(pictures.cpp.obj), libstdc++.a(eh_alloc.o), crt2u.o."""
    obj = obj.strip()
    match = re.match(r"^(.*?)([^/]+\.a)\((.*)\)$", obj)
    if match:
        return f"{match.group(2)}({match.group(3)})"
    return obj.rsplit("/", 1)[-1]


def objects(map_file: Path) -> dict[str, collections.Counter]:
    """Bytes each input object adds, by the section they go to."""
    added: dict[str, collections.Counter] = collections.defaultdict(collections.Counter)
    pending = None
    for line in map_file.read_text(errors="replace").splitlines():
        m = WHOLE.match(line)
        if m:
            name, size, obj = m.group(1), int(m.group(3), 16), m.group(4)
        elif pending and REST.match(line):
            r = REST.match(line)
            name, size, obj = pending, int(r.group(2), 16), r.group(3)
        else:
            n = NAME_ONLY.match(line)
            pending = n.group(1) if n else None
            continue
        pending = None
        section = output_section(name)
        if section and size and not obj.startswith(("*", "LOAD")):
            added[short(obj)][section] += size
    return added


def sections(exe: Path) -> list[tuple[str, int]]:
    """(name, bytes) of each section as objdump reads the executable."""
    out = subprocess.run(["objdump", "-h", str(exe)], capture_output=True, text=True, check=True,
                         env=dict(os.environ, LC_ALL="C")).stdout
    found = []
    for line in out.splitlines():
        m = re.match(r"^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s", line)
        if m:
            found.append((m.group(1), int(m.group(2), 16)))
    return found


def report(build: Path, top: int = 20) -> None:
    for exe, map_file in ((build / "Tarvik.exe", build / "Tarvik.map"),
                          (build / "Tarvik64.exe", build / "x86_64" / "Tarvik64.map")):
        if not exe.exists():
            print(f"{exe}: not built")
            continue
        size = exe.stat().st_size
        mark = "within" if size <= GOAL else f"{(size - GOAL) / 1024:.1f} KiB over"
        print(f"{exe.name}: {size} bytes ({size / 1024:.1f} KiB; goal at most 512 KiB: {mark})")
        print("  sections: " + ", ".join(f"{n} {s}" for n, s in sections(exe)))
        if not map_file.exists():
            print(f"  ({map_file} missing: no objects)")
            continue
        added = objects(map_file)
        print(f"  the {top} input objects that add most (bytes, and where they go):")
        for obj, parts in sorted(added.items(), key=lambda kv: -sum(kv[1].values()))[:top]:
            where = ", ".join(f"{s} {n}" for s, n in parts.most_common() if n >= 256)
            print(f"    {sum(parts.values()):7d}  {obj}  ({where})")
        libraries: collections.Counter = collections.Counter()
        for obj, parts in added.items():
            if "(" in obj:
                group = obj.split("(", 1)[0]
            elif obj.endswith(".res"):
                group = "resources"
            else:
                group = "other objects"
            libraries[group] += sum(parts.values())
        print("  by library: " + ", ".join(f"{lib} {n}" for lib, n in libraries.most_common(12)))


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("build", type=Path, nargs="?", default=ROOT / "build" / "windows")
    parser.add_argument("--top", type=int, default=20)
    args = parser.parse_args()
    report(args.build, args.top)
    return 0


if __name__ == "__main__":
    sys.exit(main())
