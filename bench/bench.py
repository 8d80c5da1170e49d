"""Wall time and peak memory of `Tarvik.exe /AUTO -BACKUP -WRITE -DEL` under one
Wine prefix, against an empty program of the same toolchain (the floor) and a
.cmd script of `reg` and `copy` lines doing the same job by hand. Run through
bench/run.sh; prints the figures and their ratios."""

from __future__ import annotations

import argparse
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "wine"))
os.environ.setdefault("TARVIK_WINE_WORK", str(ROOT / "build" / "native" / "wine"))

import winehost  # noqa: E402
from unattended_helpers import (BG_KEY, OEM_KEY, background_file, seed_system,  # noqa: E402
                                write_bmp, write_ini, write_jpg)

BUILD = ROOT / "build" / "windows"
BENCH = ROOT / "build" / "bench"

# ASCII only: cmd reads its script in the console's code page.
PROFILE = {
    "Manufacturer": "Bench PC", "Model": "BX-1", "SupportHours": "9-18",
    "SupportPhone": "400-000-0000", "SupportURL": "http://bench.example", "Owner": "Bench",
    "Organization": "Bench Ltd", "ChangeBack": "1", "OEMBackground": "1",
}

SCRIPT = r"""@echo off
rem The same job by hand: back up, apply, clean up.
set T=C:\Tarvik
set S=%WINDIR%\system32
set K=HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\OEMInformation
set N=HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion
set B=HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Authentication\LogonUI\Background
set D=%T%\OEM\Backup\manual
mkdir %D% 2>nul
reg export "%K%" %D%\oem.reg /y >nul
reg query "%N%" /v RegisteredOwner /reg:64 > %D%\owner.txt
reg query "%N%" /v RegisteredOrganization /reg:64 >> %D%\owner.txt
copy /y %S%\OEMLOGO.BMP %D%\OEMLOGO.BMP >nul
copy /y %S%\oobe\INFO\backgrounds\backgroundDefault.JPG %D%\BACK.JPG >nul
reg add "%K%" /v Logo /t REG_SZ /d OEMLOGO.BMP /f /reg:64 >nul
reg add "%K%" /v Model /t REG_SZ /d "{Model}" /f /reg:64 >nul
reg add "%K%" /v Manufacturer /t REG_SZ /d "{Manufacturer}" /f /reg:64 >nul
reg add "%K%" /v SupportHours /t REG_SZ /d "{SupportHours}" /f /reg:64 >nul
reg add "%K%" /v SupportPhone /t REG_SZ /d "{SupportPhone}" /f /reg:64 >nul
reg add "%K%" /v SupportURL /t REG_SZ /d "{SupportURL}" /f /reg:64 >nul
reg add "%N%" /v RegisteredOwner /t REG_SZ /d "{Owner}" /f /reg:64 >nul
reg add "%N%" /v RegisteredOrganization /t REG_SZ /d "{Organization}" /f /reg:64 >nul
reg add "%B%" /v OEMBackground /t REG_DWORD /d 1 /f /reg:64 >nul
copy /y %T%\OEMLogo.bmp %S%\OEMLOGO.BMP >nul
copy /y %T%\Back.jpg %S%\oobe\INFO\backgrounds\backgroundDefault.JPG >nul
del %T%\Instal.INI %T%\OEMLogo.bmp %T%\Back.jpg
"""


def mib(n: float) -> str:
    return f"{n / 1024 / 1024:.2f} MiB"


def peak_kib(env: dict[str, str], command: list[str], prepare: str, cwd: Path, times: int) -> int:
    """Largest resident set of the run, as /usr/bin/time reports it (KiB)."""
    peaks = []
    for _ in range(times):
        subprocess.run(prepare, shell=True, check=True, env=env)
        result = subprocess.run(["/usr/bin/time", "-f", "%M", *command], env=env, cwd=cwd,
                                capture_output=True, timeout=300)
        peaks.append(int(result.stderr.decode("utf-8", "replace").strip().splitlines()[-1]))
    return int(statistics.median(peaks))


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--warmup", type=int, default=3)
    args = parser.parse_args()

    exe = BUILD / "Tarvik.exe"
    size = exe.stat().st_size
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", str(exe)], capture_output=True,
                          text=True, check=True).stdout
    dlls = re.findall(r"DLL Name:\s*(\S+)", dump)

    with winehost.prefix("win64", "win7", display=True) as p:
        env = dict(p.env)
        # One server for every run, so that process start is what is measured.
        # Debian's wrapper passes -p0 (end with the last client) before our -p,
        # so the server binary is started directly, after any running one ends.
        subprocess.run(["wineserver", "-k"], env=env, check=False)
        subprocess.run(["wineserver", "-w"], env=env, check=False)
        server = "/usr/lib/wine/wineserver64"
        subprocess.run([server if os.path.exists(server) else "wineserver", "-p"], env=env,
                       check=True)
        seed_system(p)
        program = p.install(r"C:\Tarvik")
        bench_dir = p.host_path(r"C:\bench")
        bench_dir.mkdir()
        for floor in ("empty.exe", "empty_window.exe", "screen.exe"):
            shutil.copy2(BENCH / floor, bench_dir / floor)
        (bench_dir / "job.cmd").write_bytes(SCRIPT.format(**PROFILE).replace("\n", "\r\n").encode())

        stage = BENCH / "stage"
        shutil.rmtree(stage, ignore_errors=True)
        stage.mkdir(parents=True)
        write_ini(stage / "Instal.INI", PROFILE)
        write_bmp(stage / "OEMLogo.bmp", (200, 30, 30))
        write_jpg(stage / "Back.jpg", (10, 160, 10))
        prepare = (f"cp '{stage}'/* '{program}'/ && rm -rf '{program}/OEM' "
                   f"'{bench_dir}/Tarvik_ERR.TXT'")

        tarvik = ["wine", r"C:\Tarvik\Tarvik.exe", "/AUTO", "-BACKUP", "-WRITE", "-DEL"]
        empty = ["wine", r"C:\bench\empty.exe"]
        window_floor = ["wine", r"C:\bench\empty_window.exe"]
        screen_floor = ["wine", r"C:\bench\screen.exe"]
        script = ["wine", "cmd", "/c", r"C:\bench\job.cmd"]

        # Each job must really do its work, or the figures mean nothing.
        for name, command in (("Tarvik.exe", tarvik), ("script", script)):
            subprocess.run(prepare, shell=True, check=True, env=env)
            p.reg_add(OEM_KEY, "Manufacturer", "REG_SZ", "before")
            subprocess.run(command, env=env, cwd=bench_dir, check=True, capture_output=True,
                           timeout=300)
            assert p.reg_query(OEM_KEY, "Manufacturer") == ("REG_SZ", PROFILE["Manufacturer"]), name
            assert p.reg_query(BG_KEY, "OEMBackground") == ("REG_DWORD", "0x1"), name
            assert background_file(p).read_bytes() == (stage / "Back.jpg").read_bytes(), name
            assert not (program / "Instal.INI").exists(), name
            assert not (bench_dir / "Tarvik_ERR.TXT").exists(), name

        report = BENCH / "hyperfine.json"
        commands = (tarvik, empty, script, window_floor, screen_floor)
        quoted = [shlex.join(c) for c in commands]
        subprocess.run(["hyperfine", "--warmup", str(args.warmup), "--runs", str(args.runs),
                        "--prepare", prepare, "--export-json", str(report),
                        "-n", "Tarvik.exe /AUTO -BACKUP -WRITE -DEL", quoted[0],
                        "-n", "empty.exe (floor)", quoted[1],
                        "-n", "job.cmd (by hand)", quoted[2],
                        "-n", "empty_window.exe (window stack)", quoted[3],
                        "-n", "screen.exe (user32 floor)", quoted[4]],
                       env=env, cwd=bench_dir, check=True)
        results = json.loads(report.read_text())["results"]
        mean = [r["mean"] for r in results]

        memory = [peak_kib(env, c, prepare, bench_dir, 5) for c in commands]
        subprocess.run(["wineserver", "-k"], env=env, check=False)

    print()
    print(f"{'':40}{'mean':>10}{'stddev':>10}{'peak RSS':>12}")
    for r, kib in zip(results, memory):
        print(f"{r['command']:40}{r['mean'] * 1000:8.0f}ms{r['stddev'] * 1000:8.0f}ms"
              f"{kib / 1024:9.1f} MiB")
    floor_ratio = mean[0] / mean[1]
    script_ratio = mean[2] / mean[0]
    print()
    print(f"Tarvik.exe / empty program: {floor_ratio:.2f}x   (target: at most 1.5x)")
    print(f"script / Tarvik.exe:        {script_ratio:.2f}x   (target: at least 3x)")
    print(f"Tarvik.exe / empty window program: {mean[0] / mean[3]:.2f}x")
    print(f"Tarvik.exe / screen query program: {mean[0] / mean[4]:.2f}x")
    print(f"screen query program / empty program: {mean[4] / mean[1]:.2f}x")
    print(f"peak memory Tarvik.exe / empty program: {memory[0] / memory[1]:.2f}x")
    print(f"Tarvik.exe: {size} bytes ({mib(size)}; target under 1.5 MiB)")
    print(f"imports: {', '.join(dlls)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
