#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layers, from the bottom: platform (and the resource ids), sysaccess, form,
profile, auto, ui, startup (the entry). A folder may include its own layer and
those below it; the tests may include anything.
"""

import re
import sys
from pathlib import Path

LAYERS = [("platform", "resources"), ("sysaccess",), ("form",), ("profile",), ("auto",), ("ui",),
          ("startup",)]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def violations(root: Path) -> list[str]:
    found = []
    for folder, rank in RANK.items():
        for source in sorted((root / folder).rglob("*")):
            if source.suffix not in (".cpp", ".hpp", ".h", ".rc"):
                continue
            for header in INCLUDE.findall(source.read_text(encoding="utf-8", errors="replace")):
                top = header.split("/")[0]
                if top in RANK and RANK[top] > rank:
                    found.append(f"{source.relative_to(root)} includes {header} "
                                 f"({folder} is below {top})")
    return found


def main() -> int:
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[1]
    found = violations(root)
    for line in found:
        print(line)
    print(f"{len(found)} upward includes" if found else "layers depend one way")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
