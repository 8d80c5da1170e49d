"""The system calls of `Tarvik.exe /AUTO -BACKUP -WRITE -DEL` and of job_floor.exe,
counted in one Wine relay trace each (WINEDEBUG=+relay): every call into a
Windows DLL whose return address lies in the program's own image, so calls that
the DLLs make among themselves are not counted. The job is the one bench.py
times, from the same seeded system, checked the same way first. Prints the
calls by DLL and the most frequent functions of each program.

    bash bench/run.sh --trace          # or, with build/bench made:
    /usr/bin/python3 bench/trace.py [--top N] [--keep DIR]
"""

from __future__ import annotations

import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import bench  # noqa: E402
from bench import BENCH, BUILD, check_job, winehost  # noqa: E402
from unattended_helpers import seed_system  # noqa: E402

# Calls that ask the system nothing: text and code-page conversion, string and
# memory helpers, the last error, heap and thread-local slots, critical sections.
WORK_OF_OUR_OWN = {
    "MultiByteToWideChar", "WideCharToMultiByte", "GetACP", "IsDBCSLeadByte", "IsDBCSLeadByteEx",
    "CompareStringW", "CompareStringA", "lstrcatW", "lstrcpyW", "lstrlenW", "lstrcmpiW",
    "GetLastError", "SetLastError", "GetProcessHeap", "HeapAlloc", "HeapFree", "RtlAllocateHeap",
    "RtlFreeHeap", "LocalFree", "TlsAlloc", "TlsGetValue", "TlsSetValue", "TlsFree",
    "RtlInitializeCriticalSection", "InitializeCriticalSection", "EnterCriticalSection",
    "LeaveCriticalSection", "DeleteCriticalSection", "RtlEnterCriticalSection",
    "RtlLeaveCriticalSection", "RtlDeleteCriticalSection",
}

CALL = re.compile(r"^[0-9a-f]+:Call ([\w.-]+)\.(\w+)\(.*\) ret=([0-9a-f]+)$")


def image_range(exe: Path) -> tuple[int, int]:
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", str(exe)], capture_output=True,
                          text=True, check=True, env={**os.environ, "LC_ALL": "C"}).stdout
    base = int(re.search(r"^ImageBase\s+([0-9a-fA-F]+)", dump, re.M).group(1), 16)
    size = int(re.search(r"^SizeOfImage\s+([0-9a-fA-F]+)", dump, re.M).group(1), 16)
    return base, base + size


def own_calls(log: Path, begin: int, end: int) -> list[tuple[str, str]]:
    calls = []
    with log.open("r", encoding="latin-1") as lines:
        for line in lines:
            m = CALL.match(line.rstrip("\n"))
            if m and begin <= int(m.group(3), 16) < end:
                calls.append((m.group(1).lower(), m.group(2)))
    return calls


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--top", type=int, default=25)
    parser.add_argument("--keep", type=Path, help="folder to keep the two traces in")
    args = parser.parse_args()

    with winehost.prefix("win64", "win7", display=True) as p:
        seed_system(p)
        program = p.install(r"C:\Tarvik")
        bench_dir = p.host_path(r"C:\bench")
        bench_dir.mkdir()
        shutil.copy2(BENCH / "job_floor.exe", program / "job_floor.exe")
        stage, old, prepare = bench.stage_job(p, program, bench_dir)
        jobs = [("Tarvik.exe", BUILD / "Tarvik.exe",
                 ["wine", r"C:\Tarvik\Tarvik.exe", "/AUTO", "-BACKUP", "-WRITE", "-DEL"]),
                ("job_floor.exe", BENCH / "job_floor.exe", ["wine", r"C:\Tarvik\job_floor.exe"])]
        counted = {}
        for name, exe, command in jobs:
            check_job(p, name, command, prepare, stage, old, program, bench_dir)
            # Once more from the same seeded system, traced.
            seed_system(p)
            subprocess.run(prepare, shell=True, check=True, env=p.env)
            log = (args.keep or BENCH) / f"relay-{name}.txt"
            log.parent.mkdir(parents=True, exist_ok=True)
            env = {**p.env, "WINEDEBUG": "+relay"}
            with log.open("wb") as out:
                result = subprocess.run(command, env=env, cwd=bench_dir, stdout=subprocess.DEVNULL,
                                        stderr=out, timeout=600)
            assert result.returncode == 0, name
            counted[name] = own_calls(log, *image_range(exe))
            if not args.keep:
                log.unlink()

    def system(calls):
        return [c for c in calls if c[0] != "msvcrt"]

    def asks(calls):
        return [c for c in system(calls) if c[1] not in WORK_OF_OUR_OWN]

    for name, calls in counted.items():
        by_dll = collections.Counter(dll for dll, _ in calls)
        print(f"{name}: {len(calls)} calls from its own image; {len(system(calls))} into the "
              f"system's DLLs (msvcrt left out), {len(asks(calls))} of them asking the system")
        for dll, n in by_dll.most_common():
            print(f"  {dll:12} {n}")
        for (dll, function), n in collections.Counter(asks(calls)).most_common(args.top):
            print(f"    {n:5}  {dll}.{function}")
    t, f = counted["Tarvik.exe"], counted["job_floor.exe"]
    print(f"Tarvik.exe / job_floor.exe, calls asking the system: {len(asks(t))} / {len(asks(f))} = "
          f"{len(asks(t)) / len(asks(f)):.2f}x; all calls into the system's DLLs but msvcrt: "
          f"{len(system(t))} / {len(system(f))} = {len(system(t)) / len(system(f)):.2f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
