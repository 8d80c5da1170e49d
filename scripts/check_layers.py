#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own, or when
two files include each other.

The layers, from the bottom: platform (beside it the pictures' readers and the
resource ids), sysaccess, form, profile, auto, ui, startup (the entry). A folder may include its own layer and
those below it; the tests may include anything.

A source file and its header are one file here (x.cpp and x.hpp): x.cpp
including y.hpp while y.cpp includes x.hpp ties the two as surely as two
headers that include each other, and neither can then be read or built alone.
"""

import re
import sys
from pathlib import Path

LAYERS = [("platform", "pictures", "resources"), ("sysaccess",), ("form",), ("profile",), ("auto",), ("ui",),
          ("startup",)]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = (".cpp", ".hpp", ".h", ".rc")


def sources(root: Path):
    for folder, rank in RANK.items():
        for source in sorted((root / folder).rglob("*")):
            if source.suffix in SOURCES:
                yield folder, rank, source


def includes(source: Path) -> list[str]:
    return INCLUDE.findall(source.read_text(encoding="utf-8", errors="replace"))


def upward(root: Path) -> list[str]:
    found = []
    for folder, rank, source in sources(root):
        for header in includes(source):
            top = header.split("/")[0]
            if top in RANK and RANK[top] > rank:
                found.append(f"{source.relative_to(root)} includes {header} "
                             f"({folder} is below {top})")
    return found


def unit(path: Path) -> str:
    """x.cpp and x.hpp, relative to the root, without their ending."""
    return path.with_suffix("").as_posix()


def mutual(root: Path) -> list[str]:
    units = {unit(source.relative_to(root)) for _, _, source in sources(root)}
    edges: dict[str, set[str]] = {}
    for _, _, source in sources(root):
        relative = source.relative_to(root)
        for header in includes(source):
            # Headers are named from the root; a bare name is one beside the file.
            for candidate in (Path(header), relative.parent / header):
                target = unit(candidate)
                if target in units:
                    if target != unit(relative):
                        edges.setdefault(unit(relative), set()).add(target)
                    break
    return [f"{a} and {b} include each other"
            for a in sorted(edges) for b in sorted(edges[a]) if a < b and a in edges.get(b, ())]


def main() -> int:
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[1]
    found = upward(root)
    pairs = mutual(root)
    for line in found + pairs:
        print(line)
    if not found and not pairs:
        print("layers depend one way")
        return 0
    print(f"{len(found)} upward includes, {len(pairs)} pairs that include each other")
    return 1


if __name__ == "__main__":
    sys.exit(main())
