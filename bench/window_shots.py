#!/usr/bin/python3
"""Screenshots of the window of two builds in the same states, and how many pixels
differ between them (PIL's ImageChops.difference): the splash, the ready window,
a preset chosen, on Windows 7 and Windows 8.

    /usr/bin/python3 bench/window_shots.py BEFORE/Tarvik.exe AFTER/Tarvik.exe OUT_FOLDER

Needs the Windows build (the UI driver) and Xvfb.
"""

import shutil
import sys
import time
from pathlib import Path

from PIL import Image, ImageChops

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "wine"))
import winehost  # noqa: E402
from window_ui import launch  # noqa: E402


def shoot(exe: Path, version: str, out: Path, tag: str) -> list[Path]:
    shots = []
    with winehost.prefix("win64", version, display=True) as p:
        folder = p.install()
        shutil.copy2(exe, folder / "Tarvik.exe")
        shutil.copytree(winehost.SOURCE / "dist" / "OEM", folder / "OEM", dirs_exist_ok=True)
        window, proc = launch(p)
        time.sleep(0.7)  # the splash drawn whole
        shots.append(window.screenshot_to(out / f"{version}-splash-{tag}.png"))
        assert window.wait_ready(30000)
        time.sleep(0.5)
        shots.append(window.screenshot_to(out / f"{version}-ready-{tag}.png"))
        window.select("Combo1", 1)
        time.sleep(1.0)
        shots.append(window.screenshot_to(out / f"{version}-preset-{tag}.png"))
        window.close()
        proc.wait(30)
    return shots


def main() -> int:
    before, after, out = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    out.mkdir(parents=True, exist_ok=True)
    for version in ("win7", "win8"):
        for a, b in zip(shoot(before, version, out, "before"), shoot(after, version, out, "after")):
            diff = ImageChops.difference(Image.open(a).convert("RGB"), Image.open(b).convert("RGB"))
            count = sum(1 for px in diff.getdata() if px != (0, 0, 0))
            print(f"{a.name} / {b.name}: {count} pixels differ (bbox {diff.getbbox()})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
