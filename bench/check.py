#!/usr/bin/python3
"""`Tarvik.exe /AUTO -QUIET -CHECK` on a branded Windows 7 PC against the floor of
the same read-only work (`job_floor.exe -CHECK`), A B A B in one Wine session with
one persistent wineserver: wall time, min/median/max, their ratio, the load.
Both are checked first: 0 on the branded PC, and Tarvik.exe 1 after a change.

    /usr/bin/python3 bench/check.py [PAIRS]
"""

import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "wine"))
os.environ.setdefault("TARVIK_WINE_WORK", str(ROOT / "build" / "native" / "wine"))
import winehost  # noqa: E402
from bench import persistent_server  # noqa: E402  (bench/, beside this file)
from unattended_helpers import OEM_KEY, place_installation, seed_system  # noqa: E402

FLOOR = ROOT / "build" / "bench" / "job_floor.exe"
# As bench/run.sh builds it.
subprocess.run(["i686-w64-mingw32-g++-win32", "-Os", "-DNDEBUG", "-DUNICODE", "-D_UNICODE",
                "-D_WIN32_WINNT=0x0601", "-nostdlib", "-nostartfiles", "-fno-exceptions", "-fno-rtti",
                "-mwindows", "-s", "-e", "_start@0", str(ROOT / "bench" / "tools" / "job_floor.cpp"),
                "-o", str(FLOOR), "-lkernel32", "-ladvapi32", "-lgcc"], check=True)
pairs = int(sys.argv[1]) if len(sys.argv) > 1 else 40

with winehost.prefix("win64", "win7") as p:
    env = dict(p.env)
    persistent_server(env)
    seed_system(p)
    folder = p.install()
    shutil.copy2(FLOOR, folder / "job_floor.exe")
    place_installation(folder)
    tarvik = ["wine", r"C:\Tarvik\Tarvik.exe", "/AUTO", "-QUIET"]
    floor = ["wine", r"C:\Tarvik\job_floor.exe", "-CHECK"]

    def code(command):
        return subprocess.run(command, env=env, cwd=folder, capture_output=True).returncode

    assert code(tarvik + ["-WRITE"]) == 0
    assert code(tarvik + ["-CHECK"]) == 0, "the branded PC"
    floor_answer = code(floor)
    p.reg_add(OEM_KEY, "Model", "REG_SZ", "changed")
    assert code(tarvik + ["-CHECK"]) == 1 and code(floor) == 1, "a change"
    assert code(tarvik + ["-WRITE"]) == 0 and code(tarvik + ["-CHECK"]) == 0

    commands = [tarvik + ["-CHECK"], floor]
    times = [[], []]
    load0 = os.getloadavg()[0]
    for i in range(pairs + 2):
        for k, command in enumerate(commands):
            start = time.perf_counter()
            subprocess.run(command, env=env, cwd=folder, capture_output=True)
            if i >= 2:  # the first two pairs warm up
                times[k].append((time.perf_counter() - start) * 1000)
    load1 = os.getloadavg()[0]
    assert not (folder / "Tarvik_ERR.TXT").exists()
    subprocess.run(["wineserver", "-k"], env=env)

for name, t in zip(("Tarvik.exe /AUTO -QUIET -CHECK", "job_floor.exe -CHECK"), times):
    print(f"{name}: min {min(t):.0f} / median {statistics.median(t):.0f} / max {max(t):.0f} ms")
ratios = sorted(a / b for a, b in zip(*times))
print(f"ratio of medians {statistics.median(times[0]) / statistics.median(times[1]):.2f}; "
      f"pair by pair median {statistics.median(ratios):.2f} ({ratios[0]:.2f} to {ratios[-1]:.2f}); "
      f"floor's answer on the branded PC {floor_answer}; load {load0:.1f} -> {load1:.1f}")
