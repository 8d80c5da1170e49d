#!/usr/bin/python3
"""Interactive start: from process start to Tarvik's window shown (the splash's two
designed seconds come after that and are not counted), against an empty Win32
window program of the same toolchain, measured in the same Wine session and the
same run, alternating. Prints the medians and their ratio (target: within 1.3x).

    /usr/bin/python3 bench/window_start.py [rounds]
Needs the Windows build (cmake --build --preset windows).
"""

import json
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "wine"))
import winehost  # noqa: E402


def main() -> int:
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    with winehost.prefix("win64", "win7", display=True) as p:
        for exe in ("Tarvik", "bench_window"):
            p.install(r"C:\Tarvik", exe=exe)
        driver = p.tool("uidriver")
        args = [r"C:\Tarvik\Tarvik.exe", r"C:\Tarvik\bench_window.exe"]
        p.wine(driver, "start-times", "2", *args, timeout=300)  # warm the session and the file cache
        out = p.wine(driver, "start-times", str(rounds), *args, timeout=60 + rounds * 30)
        times = json.loads(out.stdout.decode())
    tarvik = [t for t in times["a"] if t >= 0]
    floor = [t for t in times["b"] if t >= 0]
    if len(tarvik) != rounds or len(floor) != rounds:
        print("some starts showed no window:", times)
        return 1
    a, b = statistics.median(tarvik), statistics.median(floor)
    print(f"Tarvik.exe to its window shown: median {a:.1f} ms (min {min(tarvik):.1f}, max {max(tarvik):.1f})")
    print(f"empty window program:           median {b:.1f} ms (min {min(floor):.1f}, max {max(floor):.1f})")
    print(f"ratio {a / b:.2f} (target <= 1.30) over {rounds} alternating rounds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
