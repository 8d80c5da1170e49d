"""No hive stays loaded: runs killed while they hold a target's hive leave it
behind, and the next run unloads it (logged); a crash unloads the held hive,
logs and ends with the exception's code, showing nothing."""

from __future__ import annotations

import random
import shutil
import signal
import time

from test_command_line import run_line
from test_target import held_names, install_windows
from unattended_helpers import PROGRAM, log_blocks, place_installation, seed_system

ACCESS_VIOLATION = 0xC0000005


def test_killed_target_runs_leave_no_hive_once_the_next_run_has_started(win64):
    seed_system(win64)
    # A target each for four runs at a time: one target's hive is held by one run only.
    for letter in "defg":
        install_windows(win64.add_drive(letter), "6.1", "Windows 7 Ultimate")
    folder = win64.install()
    place_installation(folder)
    args = [[PROGRAM, "/AUTO", "-QUIET", "-BACKUP", f"-TARGET:{letter}:\\"] for letter in "DEFG"]

    started = time.monotonic()
    assert win64.wine(*args[0], cwd=folder).returncode == 0
    whole = time.monotonic() - started
    rng = random.Random(20)
    log = folder / "Tarvik_ERR.TXT"
    # Four at a time, each killed at some moment of its run. Each run first unloads
    # what the dead ones before it left; a live run's hive must survive that.
    for _ in range(25):
        runs = [win64.start(*line, cwd=folder) for line in args]
        time.sleep(rng.uniform(0.2, 1.0) * whole)
        for run in runs:
            run.send_signal(signal.SIGKILL)
        for run in runs:
            run.wait(30)
    left = held_names(win64)
    earlier = log_blocks(log) if log.exists() else []
    assert left or earlier, "no kill came while a hive was held"

    assert win64.wine(PROGRAM, "/AUTO", "-QUIET", cwd=folder).returncode == 0
    assert held_names(win64) == []
    blocks = log_blocks(log)
    told = sorted(b[6].rsplit("\\", 1)[1] for b in blocks[len(earlier):])
    assert told == sorted(left), blocks
    for block in blocks:
        assert block[5] == "错误号码：0", block
        assert block[6].startswith("错误描述：已卸载已结束的进程 "), block
        assert block[1].startswith("系统：") and "[6.1]" in block[1], block
    print(f"{len(earlier)} hives unloaded by the runs in between, {len(left)} by the last one")


def test_a_crash_unloads_the_held_hive_logs_and_ends_with_the_exceptions_code(win64):
    d = win64.add_drive("d")
    install_windows(d, "6.1", "Windows 7 Ultimate")
    shutil.copy(win64.tool("driver"), win64.host_path("C:\\") / "driver.exe")
    work = win64.host_path("C:\\")

    code = run_line(win64, r"C:\driver.exe hold_target D:\Windows crash_filter crash", work,
                    program=r"C:\driver.exe")
    assert code is not None and code & 0xFFFFFFFF == ACCESS_VIOLATION
    assert held_names(win64) == []
    [block] = log_blocks(work / "Tarvik_ERR.TXT")
    assert block[5] == f"错误号码：{code}", block
    assert block[6].startswith("错误描述：程序异常终止：异常代码 0xC0000005，地址 0x"), block
    assert "；已卸载目标的注册表 HKEY_LOCAL_MACHINE\\Tarvik-" in block[6], block
