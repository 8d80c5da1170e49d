"""Two backups at once: the folders that Tarvik.exe writes hold whole files of
one run only."""

from __future__ import annotations

import time
from pathlib import Path

from unattended_helpers import OLD, PROGRAM, read_ini, seed_system

KEYS = ["Manufacturer", "Model", "SupportHours", "SupportPhone", "SupportURL", "Owner",
        "Organization", "ChangeBack", "OEMBackground"]


def keys_in(profile: Path) -> list[str]:
    text = profile.read_bytes().decode("gbk", "replace") if profile.exists() else ""
    return [line.split("=", 1)[0] for line in text.splitlines() if "=" in line]


def backups(folder: Path) -> list[Path]:
    root = folder / "OEM" / "Backup"
    return sorted(root.iterdir()) if root.exists() else []


def test_two_backups_started_together_each_leave_whole_files(win64):
    seed_system(win64)
    folder = win64.install()
    trials, shared = 40, 0
    for trial in range(trials):
        # Both must take the same stamp: never start late in a second.
        if time.time() % 1 > 0.5:
            time.sleep(1.02 - time.time() % 1)
        runs = [win64.start(PROGRAM, "/AUTO", "-BACKUP", cwd=folder) for _ in range(2)]
        for run in runs:
            assert run.wait(90) == 0, trial
        made = backups(folder)
        shared += len(made) == 1
        for backup in made:
            profile = backup / "OEMINFO.INI"
            assert keys_in(profile) == KEYS, (trial, profile.read_bytes())
            assert {k: read_ini(profile)[k] for k in OLD} == OLD
            assert sorted(f.name for f in backup.iterdir()) == ["OEMINFO.INI", "OEMLOGO.BMP"]
            for f in backup.iterdir():
                f.unlink()
            backup.rmdir()
        assert not (folder / "Tarvik_ERR.TXT").exists()
    # The folder shared by both runs is the case in question.
    assert shared > trials // 2, shared
