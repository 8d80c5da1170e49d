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
from unattended_helpers import log_blocks, seed_system

ACCESS_VIOLATION = 0xC0000005


def kill_while_held(runs, folders, rng) -> None:
    """Kills each run at a moment its hive is held: its backup folder appears after
    the hive is loaded, and the hive stays until the run ends. Half of them wait a
    little longer first, to land anywhere in the backup."""
    pending = dict(enumerate(runs))
    deadline = time.monotonic() + 60
    while pending and time.monotonic() < deadline:
        for i, run in list(pending.items()):
            backup = folders[i] / "OEM" / "Backup"
            if run.poll() is None and not (backup.exists() and any(backup.iterdir())):
                continue
            if run.poll() is None:
                time.sleep(rng.choice([0, rng.uniform(0, 0.05)]))
                run.send_signal(signal.SIGKILL)
            del pending[i]
        time.sleep(0.002)
    for run in runs:
        if run.poll() is None:
            run.send_signal(signal.SIGKILL)
        run.wait(30)


def test_killed_target_runs_leave_no_hive_once_the_next_run_has_started(win64):
    seed_system(win64)
    # Four runs at a time, each with a program folder and a target of its own: one
    # target's hive is held by one run only.
    for letter in "defg":
        install_windows(win64.add_drive(letter), "6.1", "Windows 7 Ultimate")
    folders = [win64.install(rf"C:\T{i}") for i in range(4)]
    lines = [[rf"C:\T{i}\Tarvik.exe", "/AUTO", "-QUIET", "-BACKUP", f"-TARGET:{letter}:\\"]
             for i, letter in enumerate("DEFG")]
    work = win64.host_path("C:\\")  # every run's log in one place
    log = work / "Tarvik_ERR.TXT"
    assert win64.wine(*lines[0], cwd=work).returncode == 0

    rng = random.Random(20)
    # Each run first unloads what the dead ones before it left; a live run's hive
    # must survive that.
    for _ in range(25):
        for folder in folders:
            shutil.rmtree(folder / "OEM", ignore_errors=True)
        kill_while_held([win64.start(*line, cwd=work) for line in lines], folders, rng)
    left = held_names(win64)
    earlier = log_blocks(log) if log.exists() else []
    # Not every kill comes while the hive is held (a run may end first), but most do.
    assert len(left) + len(earlier) >= 20, (left, earlier)

    assert win64.wine(lines[0][0], "/AUTO", "-QUIET", cwd=work).returncode == 0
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


def test_a_crash_after_its_session_ended_reaches_nothing_of_it(win64):
    shutil.copy(win64.tool("driver"), win64.host_path("C:\\") / "driver.exe")
    work = win64.host_path("C:\\")
    code = run_line(win64, r"C:\driver.exe crash_filter_gone crash", work, program=r"C:\driver.exe")
    # Ended with the exception's code; the ended session's log and system line are not used.
    assert code is not None and code & 0xFFFFFFFF == ACCESS_VIOLATION
    assert not (work / "Tarvik_ERR.TXT").exists()
