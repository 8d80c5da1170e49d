#!/usr/bin/python3
"""A job that draws no picture, `/AUTO -QUIET -DEL` on a system that names no
logo, of this build against another one, A B A B in one Wine session with one
persistent wineserver: wall time and peak memory, min/median/max, the load.

    /usr/bin/python3 bench/draws_nothing.py OTHER/Tarvik.exe
"""

import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "wine"))
import winehost  # noqa: E402
from bench import persistent_server  # noqa: E402  (bench/, beside this file)
from unattended_helpers import OEM_KEY, place_installation, seed_system  # noqa: E402

with winehost.prefix("win64", "win7") as p:
    env = dict(p.env)
    persistent_server(env)
    seed_system(p)
    p.reg_delete(OEM_KEY, "Logo")
    folder = p.install()
    shutil.copy2(sys.argv[1], folder / "Tarvik_baseline.exe")
    cmds = [["wine", r"C:\Tarvik\Tarvik.exe", "/AUTO", "-QUIET", "-DEL"],
            ["wine", r"C:\Tarvik\Tarvik_baseline.exe", "/AUTO", "-QUIET", "-DEL"]]
    times, peaks = [[], []], [[], []]
    load0 = os.getloadavg()[0]
    for i in range(42):
        for k, c in enumerate(cmds):
            place_installation(folder)
            t = time.perf_counter()
            r = subprocess.run(["/usr/bin/time", "-f", "%M", *c], env=env, cwd=folder, capture_output=True)
            ms = (time.perf_counter() - t) * 1000
            assert r.returncode == 0, r.stderr[-500:]
            assert not (folder / "Instal.INI").exists()
            if i >= 2:
                times[k].append(ms)
                peaks[k].append(int(r.stderr.decode().strip().splitlines()[-1]))
    load1 = os.getloadavg()[0]
    subprocess.run(["wineserver", "-k"], env=env)
for name, t, m in zip(("this build", "the other"), times, peaks):
    print(f"{name}: min {min(t):.0f} / median {statistics.median(t):.0f} / max {max(t):.0f} ms, peak median {statistics.median(m)/1024:.1f} MiB")
print(f"ratio of medians {statistics.median(times[0])/statistics.median(times[1]):.2f}; load {load0:.1f} -> {load1:.1f}")
