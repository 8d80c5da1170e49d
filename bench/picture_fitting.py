#!/usr/bin/python3
"""A 6000 x 4000 photo (JPEG, quality 92) fitted for Windows 7 at 1024 x 768, below
256,000 bytes: driver64.exe's fit_jpeg step under /usr/bin/time, this build and
another one alternating in the same Wine prefix. Prints each run's peak resident
memory, wall time and CPU time, then the medians.

    /usr/bin/python3 bench/picture_fitting.py [rounds] --baseline OTHER/driver64.exe

Needs the Windows build (cmake --build --preset windows).
"""

import argparse
import io
import random
import re
import statistics
import subprocess
import sys
from pathlib import Path

from PIL import Image, ImageDraw

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "wine"))
import winehost  # noqa: E402


def photo(width: int, height: int) -> bytes:
    rnd = random.Random(7)
    ramp = Image.linear_gradient("L").resize((width, height))
    image = Image.merge("RGB", (ramp, ramp.rotate(90).resize((width, height)), Image.new("L", (width, height), 120)))
    draw = ImageDraw.Draw(image)
    for _ in range(40):
        x, y, r = rnd.randrange(width), rnd.randrange(height), rnd.randrange(40, 600)
        draw.ellipse((x - r, y - r, x + r, y + r), fill=tuple(rnd.randrange(256) for _ in range(3)))
    out = io.BytesIO()
    Image.blend(image, Image.effect_noise((width, height), 64).convert("RGB"), 0.05).save(out, "JPEG", quality=92)
    return out.getvalue()


def measured(p, driver: str) -> tuple[float, float, float]:
    result = subprocess.run(["/usr/bin/time", "-v", "/usr/lib/wine/wine64", driver, "fit_jpeg", r"C:\pics\photo.jpg",
                             "255999", "1024", "768", r"C:\pics\fitted.jpg"], env=p.env, capture_output=True)
    err = result.stderr.decode("utf-8", "replace")
    assert b'"failure"' not in result.stdout, result.stdout

    def number(label: str) -> str:
        return re.search(re.escape(label) + r": (\S+)", err).group(1)
    minutes, seconds = number("Elapsed (wall clock) time (h:mm:ss or m:ss)").split(":")
    cpu = float(number("User time (seconds)")) + float(number("System time (seconds)"))
    return int(number("Maximum resident set size (kbytes)")) / 1024, int(minutes) * 60 + float(seconds), cpu


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("rounds", nargs="?", type=int, default=6)
    parser.add_argument("--baseline", required=True)
    args = parser.parse_args()
    builds = {"baseline": args.baseline, "this build": str(winehost.BUILD / "driver64.exe")}
    runs = {name: [] for name in builds}
    with winehost.prefix("win64", "win7") as p:
        folder = p.host_path(r"C:\pics")
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "photo.jpg").write_bytes(photo(6000, 4000))
        for _ in range(args.rounds):
            for name, driver in builds.items():
                runs[name].append(measured(p, driver))
                peak, wall, cpu = runs[name][-1]
                print(f"{name:10}  peak {peak:6.1f} MiB  wall {wall:.2f} s  cpu {cpu:.2f} s", flush=True)
    for name, got in runs.items():
        peak, wall, cpu = (statistics.median(r[i] for r in got) for i in range(3))
        print(f"median {name:10}  peak {peak:6.1f} MiB  wall {wall:.2f} s  cpu {cpu:.2f} s")


if __name__ == "__main__":
    main()
