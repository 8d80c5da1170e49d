"""Runs that end half-way, and two backups at once: the folders that Tarvik.exe
writes hold whole files of one run only, and whatever a killed run left behind
is either ours to remove or not shown."""

from __future__ import annotations

import os
import random
import subprocess
import time
from pathlib import Path

from PIL import Image

from unattended_helpers import (OLD, PROGRAM, background_file, place_installation, read_ini,
                                run_ends, seed_system, system_logo)

KEYS = ["Manufacturer", "Model", "SupportHours", "SupportPhone", "SupportURL", "Owner",
        "Organization", "ChangeBack", "OEMBackground"]
HIDDEN = 0x2


def dos_attributes(path: Path) -> int:
    """The DOS attributes that Wine keeps beside the Unix file."""
    try:
        return int(os.getxattr(path, "user.DOSATTRIB").split(b"\0")[0], 16)
    except OSError:
        return 0


def keys_in(profile: Path) -> list[str]:
    text = profile.read_bytes().decode("gbk", "replace") if profile.exists() else ""
    return [line.split("=", 1)[0] for line in text.splitlines() if "=" in line]


def backups(folder: Path) -> list[Path]:
    root = folder / "OEM" / "Backup"
    return sorted(root.iterdir()) if root.exists() else []


def slow_backup(p) -> None:
    """A large logon picture: the backup spends a while copying it after its folder
    is made and its profile's temporary written, before either is put in place."""
    background = background_file(p)
    background.parent.mkdir(parents=True, exist_ok=True)
    with background.open("wb") as f:
        f.write(b"\xff\xd8\xff\xe0")
        f.truncate(192 << 20)


def test_stale_temporaries_of_ours_go_before_a_folder_is_written(win64):
    seed_system(win64)
    folder = win64.install()
    place_installation(folder)
    # Ours and stale: the exact names the program writes, of a process that is gone.
    stale = ["~tarvik.fff0-1d9a0b0c0d0e0f0-1.tmp", "~tarvik.fff4-1-2a.tmp"]
    # Not ours: names without the writer's start time, look-alikes, another case, a folder.
    kept = ["~tarvik.fff0-1.tmp", "~tarvik.fff0-1-1.tmp.txt", "~tarvik.notes.tmp",
            "~TARVIK.FFF0-1-3.TMP", "tarvik.fff0-1-4.tmp"]
    places = (win64.system32, background_file(win64).parent)
    for place in places:
        for name in stale + kept:
            (place / name).write_bytes(b"left over")
        (place / "~tarvik.fff0-1-6.tmp").mkdir()

    run_ends(win64, ["/AUTO", "-WRITE"], cwd=folder)

    for place in places:
        names = {f.name for f in place.iterdir() if f.name.lower().startswith(("~tarvik", "tarvik"))}
        assert names == set(kept) | {"~tarvik.fff0-1-6.tmp"}, place


def test_a_killed_backup_is_not_listed(win64):
    seed_system(win64)
    folder = win64.install()
    slow_backup(win64)
    proc = win64.start(PROGRAM, "/AUTO", "-BACKUP", cwd=folder)
    try:
        deadline = time.time() + 60
        while not backups(folder) and proc.poll() is None and time.time() < deadline:
            time.sleep(0.005)
        assert proc.poll() is None, "the backup ended before it could be interrupted"
    finally:
        win64.kill()
        proc.wait(30)
    [made] = backups(folder)
    # Incomplete: shown nowhere, so nobody picks it (the catalogue skips hidden folders).
    assert keys_in(made / "OEMINFO.INI") != KEYS
    assert dos_attributes(made) & HIDDEN

    # A backup that runs to its end is shown.
    background_file(win64).unlink()
    time.sleep(1)
    run_ends(win64, ["/AUTO", "-BACKUP"], cwd=folder)
    finished = [b for b in backups(folder) if b != made]
    assert len(finished) == 1
    assert keys_in(finished[0] / "OEMINFO.INI") == KEYS
    assert not dos_attributes(finished[0]) & HIDDEN


def test_two_backups_started_together_each_leave_whole_files(win64):
    seed_system(win64)
    folder = win64.install()
    for trial in range(10):
        runs = [win64.start(PROGRAM, "/AUTO", "-BACKUP", cwd=folder) for _ in range(2)]
        for run in runs:
            assert run.wait(90) == 0, trial
        made = backups(folder)
        # Each in a folder of its own: a stamp that is taken gives way to the next.
        assert len(made) == 2, (trial, made)
        for backup in made:
            profile = backup / "OEMINFO.INI"
            assert keys_in(profile) == KEYS, (trial, profile.read_bytes())
            assert {k: read_ini(profile)[k] for k in OLD} == OLD
            assert sorted(f.name for f in backup.iterdir()) == ["OEMINFO.INI", "OEMLOGO.BMP"]
            assert not dos_attributes(backup) & HIDDEN
            for f in backup.iterdir():
                f.unlink()
            backup.rmdir()
        assert not (folder / "Tarvik_ERR.TXT").exists()


def test_a_killed_backups_hidden_folder_goes_with_the_next_run(win64):
    seed_system(win64)
    folder = win64.install()
    slow_backup(win64)
    proc = win64.start(PROGRAM, "/AUTO", "-BACKUP", cwd=folder)
    try:
        deadline = time.time() + 60
        while not backups(folder) and proc.poll() is None and time.time() < deadline:
            time.sleep(0.005)
        assert proc.poll() is None, "the backup ended before it could be interrupted"
    finally:
        win64.kill()
        proc.wait(30)
    [made] = backups(folder)
    assert dos_attributes(made) & HIDDEN
    background_file(win64).unlink()
    run_ends(win64, ["/AUTO", "-BACKUP"], cwd=folder)
    # The killed run's folder is gone; the new one is whole and shown.
    [finished] = backups(folder)
    assert finished != made or not dos_attributes(finished) & HIDDEN
    assert keys_in(finished / "OEMINFO.INI") == KEYS
    assert not dos_attributes(finished) & HIDDEN


def test_killed_writes_never_leave_a_picture_lost(win64):
    """Kills at random moments of -WRITE: each picture is in place, or (killed in
    the moment of its replacement) kept under our name, and the next run puts
    back or replaces whatever a kill left."""
    seed_system(win64)
    folder = win64.install()
    place_installation(folder)
    background = background_file(win64)
    background.parent.mkdir(parents=True, exist_ok=True)
    Image.new("RGB", (64, 48), (1, 2, 3)).save(background, "JPEG")
    started = time.time()
    run_ends(win64, ["/AUTO", "-WRITE"], cwd=folder)
    whole_run = time.time() - started
    rng = random.Random(20)
    for kill in range(30):
        proc = win64.start(PROGRAM, "/AUTO", "-WRITE", cwd=folder)
        time.sleep(rng.uniform(0.02, whole_run))
        win64.kill()
        try:
            proc.wait(30)
        except subprocess.TimeoutExpired:  # the loader of a killed session, on a busy machine
            proc.kill()
            proc.wait(30)
        for target in (system_logo(win64), background):
            kept = [f for f in target.parent.iterdir()
                    if f.name.lower().startswith(target.name.lower() + ".~tarvik.")]
            assert target.exists() or kept, (kill, target)
            if target.exists():
                with Image.open(target) as picture:
                    picture.load()
    run_ends(win64, ["/AUTO", "-WRITE"], cwd=folder)
    for target in (system_logo(win64), background):
        assert target.exists()
        assert not [f for f in target.parent.iterdir() if ".~tarvik." in f.name.lower()], target


def test_stamp_folders_made_in_advance_give_way_to_a_free_one(win64):
    seed_system(win64)
    folder = win64.install()
    root = folder / "OEM" / "Backup"
    root.mkdir(parents=True)
    now = time.time()
    # Somebody else's folders for the coming seconds, which nobody may write into.
    taken = [root / time.strftime("%Y%m%d-%H%M%S", time.localtime(now + s)) for s in range(-1, 8)]
    for stamp in taken:
        stamp.mkdir()
        subprocess.run(["chattr", "+i", str(stamp)], check=True)
    try:
        run_ends(win64, ["/AUTO", "-QUIET", "-BACKUP"], cwd=folder)
    finally:
        for stamp in taken:
            subprocess.run(["chattr", "-i", str(stamp)], check=True)
    [made] = [b for b in backups(folder) if b not in taken]
    assert made.name > taken[-1].name
    assert keys_in(made / "OEMINFO.INI") == KEYS
    assert not dos_attributes(made) & HIDDEN
    assert all(not any(stamp.iterdir()) for stamp in taken)


def test_killed_backups_leave_nothing_hidden_after_the_next_run(win64):
    seed_system(win64)
    folder = win64.install()
    # A large system logo: a second of decoding inside every backup.
    Image.new("RGB", (8000, 2500), (10, 20, 30)).save(system_logo(win64), "JPEG", quality=95)
    started = time.time()
    run_ends(win64, ["/AUTO", "-BACKUP"], cwd=folder)
    whole_run = time.time() - started
    rng = random.Random(6)
    for kill in range(20):
        proc = win64.start(PROGRAM, "/AUTO", "-BACKUP", cwd=folder)
        time.sleep(rng.uniform(0.0, whole_run))
        win64.kill()
        try:
            proc.wait(30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(30)
    run_ends(win64, ["/AUTO", "-BACKUP"], cwd=folder)
    made = backups(folder)
    assert not [b for b in made if dos_attributes(b) & HIDDEN], made
    for backup in made:
        assert sorted(f.name for f in backup.iterdir()) == ["OEMINFO.INI", "OEMLOGO.BMP"], backup
        assert keys_in(backup / "OEMINFO.INI") == KEYS
