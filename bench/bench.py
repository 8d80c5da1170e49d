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
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "wine"))
os.environ.setdefault("TARVIK_WINE_WORK", str(ROOT / "build" / "native" / "wine"))

import winehost  # noqa: E402
import sizes  # noqa: E402  (bench/, beside this file)
from unattended_helpers import (BG_KEY, OLD, OLD_LOGO, REG_NAMES, background_file,  # noqa: E402
                                reg_values, same_pixels, seed_system, system_logo, write_bmp,
                                write_ini, write_jpg)

BUILD = ROOT / "build" / "windows"
BENCH = ROOT / "build" / "bench"


def persistent_server(env: dict) -> None:
    """One server for every run, so that process start is what is measured.
    Debian's wrapper passes -p0 (end with the last client) before our -p, so the
    server binary is started directly, after any running one ends."""
    subprocess.run(["wineserver", "-k"], env=env, check=False)
    subprocess.run(["wineserver", "-w"], env=env, check=False)
    server = "/usr/lib/wine/wineserver64"
    subprocess.run([server if os.path.exists(server) else "wineserver", "-p"], env=env, check=True)


# ASCII only: cmd reads its script in the console's code page.
PROFILE = {
    "Manufacturer": "Bench PC", "Model": "BX-1", "SupportHours": "9-18",
    "SupportPhone": "400-000-0000", "SupportURL": "http://bench.example", "Owner": "Bench",
    "Organization": "Bench Ltd", "ChangeBack": "1", "OEMBackground": "1",
}

SCRIPT = r"""@echo off
rem The same job by hand: back up, apply, clean up. cmd runs here as a 32-bit process
rem under WoW64, as Tarvik.exe does: the native system folder is Sysnative from this
rem side (system32 would be SysWOW64), and reg works on the native view with /reg:64.
set T=C:\Tarvik
set S=%WINDIR%\Sysnative
set K=HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\OEMInformation
set N=HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion
set B=HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Authentication\LogonUI\Background
set D=%T%\OEM\Backup\manual
mkdir %D% 2>nul
reg export "%K%" %D%\oem.reg /y /reg:64 >nul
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


def stage_job(p, program: Path, bench_dir: Path) -> tuple[Path, Path, str]:
    """The installation files of the job and the system's pictures before it, and
    the shell command that puts both back before every run, so that each run backs
    up and replaces the same files."""
    stage, old = BENCH / "stage", BENCH / "old"
    for folder in (stage, old):
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
    write_ini(stage / "Instal.INI", PROFILE)
    write_bmp(stage / "OEMLogo.bmp", (200, 30, 30))
    write_jpg(stage / "Back.jpg", (10, 160, 10))
    write_bmp(old / "OEMLOGO.BMP", OLD_LOGO)
    write_jpg(old / "BACK.JPG", (90, 90, 160))
    prepare = (f"cp '{stage}'/* '{program}'/ && rm -rf '{program}/OEM' "
               f"'{bench_dir}/Tarvik_ERR.TXT' && "
               f"cp '{old}/OEMLOGO.BMP' '{system_logo(p)}' && "
               f"cp '{old}/BACK.JPG' '{background_file(p)}'")
    return stage, old, prepare


def check_job(p, name: str, command: list[str], prepare: str, stage: Path, old: Path,
              program: Path, bench_dir: Path) -> None:
    """Runs one job from the system as it was before any job and checks all it must do,
    so that a job that fails, or passes only on what an earlier one left, is caught."""
    seed_system(p)
    for leftover in (p.syswow64 / "OEMLOGO.BMP", p.syswow64 / "oobe"):
        assert not leftover.exists(), f"{leftover} before {name}"
    subprocess.run(prepare, shell=True, check=True, env=p.env)
    result = subprocess.run(command, env=p.env, cwd=bench_dir, capture_output=True, timeout=300)
    out = (result.stdout + result.stderr).decode("cp936", "replace")
    assert result.returncode == 0, f"{name}: {out}"
    assert reg_values(p) == {k: PROFILE[k] for k in REG_NAMES}, name
    assert p.reg_query(BG_KEY, "OEMBackground") == ("REG_DWORD", "0x1"), name
    assert same_pixels(system_logo(p), stage / "OEMLogo.bmp"), name
    assert background_file(p).read_bytes() == (stage / "Back.jpg").read_bytes(), name
    backups = list((program / "OEM" / "Backup").iterdir())
    assert len(backups) == 1, (name, backups)
    assert same_pixels(backups[0] / "OEMLOGO.BMP", old / "OEMLOGO.BMP"), name
    assert (backups[0] / "BACK.JPG").read_bytes() == (old / "BACK.JPG").read_bytes(), name
    saved = b"".join(f.read_bytes() for f in backups[0].iterdir())
    assert any(OLD["Manufacturer"].encode(code) in saved for code in ("gbk", "utf-16-le")), name
    for gone in ("Instal.INI", "OEMLogo.bmp", "Back.jpg"):
        assert not (program / gone).exists(), (name, gone)
    assert not (bench_dir / "Tarvik_ERR.TXT").exists(), name
    for stray in (p.syswow64 / "OEMLOGO.BMP", p.syswow64 / "oobe"):
        assert not stray.exists(), f"{name} wrote {stray}"
    assert "找不到" not in out, f"{name}: {out}"


def peak_kib(env: dict[str, str], command: list[str], prepare: str, cwd: Path, times: int) -> int:
    """Largest resident set of the run, as /usr/bin/time reports it (KiB)."""
    peaks = []
    for _ in range(times):
        subprocess.run(prepare, shell=True, check=True, env=env)
        result = subprocess.run(["/usr/bin/time", "-f", "%M", *command], env=env, cwd=cwd,
                                capture_output=True, timeout=300)
        peaks.append(int(result.stderr.decode("utf-8", "replace").strip().splitlines()[-1]))
    return int(statistics.median(peaks))


def alternating(env: dict[str, str], commands, prepare: str, cwd: Path, runs: int) -> list[float]:
    """Median wall time (ms) of each command, run in turn, each run after the preparation."""
    times = [[] for _ in commands]
    for i in range(runs + 2):
        order = list(enumerate(commands))
        for k, command in (order if i % 2 else order[::-1]):
            subprocess.run(prepare, shell=True, check=True, env=env)
            start = time.perf_counter()
            subprocess.run(command, env=env, cwd=cwd, check=True, capture_output=True, timeout=300)
            if i >= 2:  # the first two rounds warm up
                times[k].append((time.perf_counter() - start) * 1000)
    return [statistics.median(t) for t in times]


def paired(env: dict[str, str], commands, prepare: str, cwd: Path, pairs: int) -> list[list[float]]:
    """Wall times (ms) of each command, A B A B, each run after the preparation; the
    first two pairs warm up."""
    times = [[] for _ in commands]
    for i in range(pairs + 2):
        for k, command in enumerate(commands):
            subprocess.run(prepare, shell=True, check=True, env=env)
            start = time.perf_counter()
            subprocess.run(command, env=env, cwd=cwd, check=True, capture_output=True, timeout=300)
            if i >= 2:
                times[k].append((time.perf_counter() - start) * 1000)
    return times


def spread(times: list[float]) -> str:
    return (f"min {min(times):.0f} / median {statistics.median(times):.0f} / "
            f"max {max(times):.0f} ms")


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--warmup", type=int, default=3)
    parser.add_argument("--pairs", type=int, default=40,
                        help="A B rounds of Tarvik.exe and the same-job floor")
    parser.add_argument("--baseline", type=Path,
                        help="another Tarvik.exe (an earlier build) to run the same job")
    args = parser.parse_args()

    exe = BUILD / "Tarvik.exe"
    size = exe.stat().st_size
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", str(exe)], capture_output=True,
                          text=True, check=True).stdout
    dlls = re.findall(r"DLL Name:\s*(\S+)", dump)
    exe64 = BUILD / "Tarvik64.exe"
    size64 = exe64.stat().st_size
    dump64 = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(exe64)], capture_output=True,
                            text=True, check=True).stdout
    dlls64 = re.findall(r"DLL Name:\s*(\S+)", dump64)

    with winehost.prefix("win64", "win7", display=True) as p:
        env = dict(p.env)
        persistent_server(env)
        seed_system(p)
        program = p.install(r"C:\Tarvik")
        bench_dir = p.host_path(r"C:\bench")
        bench_dir.mkdir()
        for floor in ("empty.exe", "empty_window.exe", "screen.exe"):
            shutil.copy2(BENCH / floor, bench_dir / floor)
        # The same-job floor works on the files beside it, as Tarvik.exe does.
        shutil.copy2(BENCH / "job_floor.exe", program / "job_floor.exe")
        (bench_dir / "job.cmd").write_bytes(SCRIPT.format(**PROFILE).replace("\n", "\r\n").encode())

        stage, old, prepare = stage_job(p, program, bench_dir)

        tarvik = ["wine", r"C:\Tarvik\Tarvik.exe", "/AUTO", "-BACKUP", "-WRITE", "-DEL"]
        empty = ["wine", r"C:\bench\empty.exe"]
        window_floor = ["wine", r"C:\bench\empty_window.exe"]
        screen_floor = ["wine", r"C:\bench\screen.exe"]
        script = ["wine", "cmd", "/c", r"C:\bench\job.cmd"]
        named = [("Tarvik.exe /AUTO -BACKUP -WRITE -DEL", tarvik), ("empty.exe (floor)", empty),
                 ("job.cmd (by hand)", script), ("empty_window.exe (window stack)", window_floor),
                 ("screen.exe (user32 floor)", screen_floor)]
        job_floor = ["wine", r"C:\Tarvik\job_floor.exe"]
        jobs = [("Tarvik.exe", tarvik), ("script", script), ("job_floor.exe", job_floor)]
        if args.baseline:
            shutil.copy2(args.baseline, program / "Tarvik_baseline.exe")
            baseline = ["wine", r"C:\Tarvik\Tarvik_baseline.exe", *tarvik[2:]]
            jobs.append(("baseline", baseline))

        # Each job must really do its work, or the figures mean nothing.
        for name, command in jobs:
            check_job(p, name, command, prepare, stage, old, program, bench_dir)

        report = BENCH / "hyperfine.json"
        commands = [c for _, c in named]
        subprocess.run(["hyperfine", "--warmup", str(args.warmup), "--runs", str(args.runs),
                        "--prepare", prepare, "--export-json", str(report),
                        *[a for n, c in named for a in ("-n", n, shlex.join(c))]],
                       env=env, cwd=bench_dir, check=True)
        results = json.loads(report.read_text())["results"]
        mean = [r["mean"] for r in results]

        memory = [peak_kib(env, c, prepare, bench_dir, 5) for c in commands]
        load_before = os.getloadavg()
        # With a baseline it runs in the same rounds, A B C A B C.
        floor_times = paired(env, (tarvik, job_floor, *([baseline] if args.baseline else [])), prepare,
                             bench_dir, args.pairs)
        load_after = os.getloadavg()
        floor_memory = [peak_kib(env, c, prepare, bench_dir, 9) for c in (tarvik, job_floor)]
        if args.baseline:
            # hyperfine runs one command after the other; the two builds alternate here,
            # so that a drift of the machine or the session falls on both.
            pair = alternating(env, (tarvik, baseline), prepare, bench_dir, args.runs)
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
    if args.baseline:
        print(f"Tarvik.exe / baseline, the same job, alternating: {pair[0]:.0f} ms / "
              f"{pair[1]:.0f} ms = {pair[0] / pair[1]:.2f}x (medians)")
        print(f"Tarvik.exe / baseline, size: {size / args.baseline.stat().st_size:.3f}x "
              f"({args.baseline.stat().st_size} bytes before)")
    print()
    print(f"the same job, {args.pairs} pairs A B A B; load average {load_before[0]:.1f} before, "
          f"{load_after[0]:.1f} after, on {os.cpu_count()} cores")
    print(f"  Tarvik.exe /AUTO -BACKUP -WRITE -DEL: {spread(floor_times[0])}, "
          f"peak {floor_memory[0] / 1024:.1f} MiB")
    print(f"  job_floor.exe:                        {spread(floor_times[1])}, "
          f"peak {floor_memory[1] / 1024:.1f} MiB")
    ratio = statistics.median(floor_times[0]) / statistics.median(floor_times[1])
    each = sorted(a / b for a, b in zip(floor_times[0], floor_times[1]))
    print(f"  Tarvik.exe / floor: {ratio:.2f}x of the medians (pair by pair: min {each[0]:.2f}, "
          f"median {statistics.median(each):.2f}, max {each[-1]:.2f}; goal at most 1.3x); "
          f"peak memory {floor_memory[0] / floor_memory[1]:.2f}x (goal at most 1.5x)")
    if args.baseline:
        before = statistics.median(floor_times[2]) / statistics.median(floor_times[1])
        print(f"  baseline:                             {spread(floor_times[2])}")
        print(f"  baseline / floor: {before:.2f}x of the medians; Tarvik.exe / baseline "
              f"{statistics.median(floor_times[0]) / statistics.median(floor_times[2]):.2f}x")
    print(f"Tarvik.exe imports: {', '.join(dlls)}")
    print(f"Tarvik64.exe: {size64 / size:.3f}x Tarvik.exe; imports: {', '.join(dlls64)}")
    sizes.report(BUILD)
    return 0


if __name__ == "__main__":
    sys.exit(main())
