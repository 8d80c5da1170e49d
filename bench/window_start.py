#!/usr/bin/python3
"""Interactive start: from process start to Tarvik's window shown (the splash's two
designed seconds come after that and are not counted), against an empty Win32
window program of the same toolchain and against the same-window floor (a window
with Tarvik's input controls and nothing else, tests/wine/tools/window_floor.cpp),
measured in the same Wine session and the same run, alternating. Prints the
medians and their ratio (target: within 1.3x of the empty window).

    /usr/bin/python3 bench/window_start.py [rounds] [--baseline OTHER/Tarvik.exe]

With --baseline, another build of Tarvik.exe (an earlier one) is measured in the same
session too: against the empty program, and alternating with this build.
Needs the Windows build (cmake --build --preset windows).
"""

import argparse
import json
import os
import shutil
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "wine"))
import winehost  # noqa: E402


def medians(p, driver: str, rounds: int, a: str, b: str) -> tuple[float, float]:
    out = p.wine(driver, "start-times", str(rounds), a, b, timeout=60 + rounds * 30)
    times = json.loads(out.stdout.decode())
    first = [t for t in times["a"] if t >= 0]
    second = [t for t in times["b"] if t >= 0]
    if len(first) != rounds or len(second) != rounds:
        raise SystemExit(f"some starts showed no window: {times}")
    for name, t in ((a, first), (b, second)):
        print(f"  {name}: median {statistics.median(t):.1f} ms (min {min(t):.1f}, max {max(t):.1f})")
    return statistics.median(first), statistics.median(second)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("rounds", type=int, nargs="?", default=15)
    parser.add_argument("--baseline", type=Path, help="another Tarvik.exe to compare with")
    args = parser.parse_args()
    with winehost.prefix("win64", "win7", display=True) as p:
        for exe in ("Tarvik", "bench_window", "window_floor"):
            folder = p.install(r"C:\Tarvik", exe=exe)
        tarvik, floor = r"C:\Tarvik\Tarvik.exe", r"C:\Tarvik\bench_window.exe"
        same = r"C:\Tarvik\window_floor.exe"
        driver = p.tool("uidriver")
        p.wine(driver, "start-times", "2", tarvik, floor, timeout=300)  # warm the session and the file cache
        print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
        print("this build against the empty window program:")
        a, b = medians(p, driver, args.rounds, tarvik, floor)
        print(f"ratio {a / b:.2f} (target <= 1.30) over {args.rounds} alternating rounds")
        print("this build against the same-window floor (its input controls and nothing else):")
        c, d = medians(p, driver, args.rounds, tarvik, same)
        print(f"ratio {c / d:.2f} over {args.rounds} alternating rounds")
        print("the same-window floor against the empty window program:")
        e, f = medians(p, driver, args.rounds, same, floor)
        print(f"ratio {e / f:.2f} over {args.rounds} alternating rounds")
        print(f"load average {os.getloadavg()[0]:.1f}")
        if args.baseline:
            shutil.copy2(args.baseline, folder / "Tarvik_baseline.exe")
            baseline = r"C:\Tarvik\Tarvik_baseline.exe"
            p.wine(driver, "start-times", "2", baseline, floor, timeout=300)
            print("the baseline against the empty window program:")
            c, d = medians(p, driver, args.rounds, baseline, floor)
            print(f"ratio {c / d:.2f}")
            print("this build against the baseline:")
            e, f = medians(p, driver, args.rounds, tarvik, baseline)
            print(f"ratio {e / f:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
