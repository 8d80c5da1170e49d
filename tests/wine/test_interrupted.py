"""Runs that end half-way, and two backups at once: the folders that Tarvik.exe
writes hold whole files of one run only, and whatever a killed run left behind
is either ours to remove or not shown."""

from __future__ import annotations

import os
import random
import subprocess
import time
from pathlib import Path

import pytest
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


def made_hidden(folder: Path) -> bool:
    """A backup folder is there, hidden. The logo is decoded before the folder is made,
    so the folder's files follow within milliseconds: the kill comes as soon as this
    holds. (The folder is made and then hidden, two calls: a kill between them is not
    reached here.)"""
    return any(dos_attributes(b) & HIDDEN for b in backups(folder))


def batches(total: int, size: int) -> list[range]:
    """A loop's runs cut into batches, each a test of its own (they run side by side)."""
    return [range(start, min(start + size, total)) for start in range(0, total, size)]


def kill_moments(seed: int, total: int) -> list[float]:
    """The loop's random moments as fractions, the same whichever batch draws them."""
    rng = random.Random(seed)
    return [rng.random() for _ in range(total)]


def batch_ids(parts: list[range]) -> list[str]:
    return [f"{r.start}-{r.stop - 1}" for r in parts]


def stop(p, proc) -> None:
    """Kills the prefix's session with the run in it. A run killed while its loader
    was still starting comes up again with a session of its own: that one goes too."""
    p.kill()
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(30)
        p.kill()


TRIALS = batches(10, 5)
WRITE_KILLS = batches(30, 10)
BACKUP_KILLS = batches(20, 10)


def test_stale_temporaries_of_ours_go_before_a_folder_is_written(win64):
    seed_system(win64)
    folder = win64.install()
    place_installation(folder)
    places = {win64.system32: "OEMLOGO.BMP", background_file(win64).parent: "backgroundDefault.jpg"}
    for place, own in places.items():
        # Ours and stale: the exact names the program writes, of a process that is gone.
        stale = [f"{own}.~tarvik.fff0-1d9a0b0c0d0e0f0-1.tmp", f"{own.lower()}.~tarvik.fff4-1-2a.tmp"]
        # Not ours: names without the writer's start time, look-alikes, another case,
        # no file's, a folder.
        kept = [f"{own}.~tarvik.fff0-1.tmp", f"{own}.~tarvik.fff0-1-1.tmp.txt", f"{own}.~tarvik.notes.tmp",
                f"{own}.~TARVIK.FFF0-1-3.TMP", f"{own}.tarvik.fff0-1-4.tmp", "~tarvik.fff0-1d9a0b0c0d0e0f0-1.tmp"]
        for name in stale + kept:
            (place / name).write_bytes(b"left over")
        (place / f"{own}.~tarvik.fff0-1-6.tmp").mkdir()
        places[place] = (own, set(kept) | {f"{own}.~tarvik.fff0-1-6.tmp"})

    run_ends(win64, ["/AUTO", "-WRITE"], cwd=folder)

    for place, (own, kept) in places.items():
        names = {f.name for f in place.iterdir() if "tarvik" in f.name.lower()}
        assert names == kept, place


# Names under our mark that no run of ours writes in these folders, of a writer
# that is gone: recovery never renames or removes them.
PLANTED = ["payload.dll.~tarvik.4-1.old", "payload.dll.~tarvik.4-1-1.tmp", "~tarvik.4-1-2.tmp",
           "notes.txt.~tarvik.fff0-1d9a0b0c0d0e0f0.old"]


def test_recovery_leaves_names_the_program_does_not_write(win64):
    seed_system(win64)
    folder = win64.install()
    place_installation(folder)
    background = background_file(win64)
    background.parent.mkdir(parents=True, exist_ok=True)
    work = win64.host_path(r"C:\Work")
    work.mkdir()
    for place in (work, background.parent):
        for name in PLANTED:
            (place / name).write_bytes(b"planted " + name.encode())
    # A picture of ours that a killed run left under its kept name is put back.
    (background.parent / "backgroundDefault.jpg.~tarvik.fff0-1.old").write_bytes(b"kept")

    run_ends(win64, ["/AUTO", "-QUIET", "-WRITE", "-XML"], cwd=work)

    for place in (work, background.parent):
        for name in PLANTED:
            assert (place / name).read_bytes() == b"planted " + name.encode(), (place, name)
        assert not (place / "payload.dll").exists() and not (place / "notes.txt").exists(), place
    assert (work / "Tarvik_OEM.xml").exists()
    assert background.exists()
    assert not (background.parent / "backgroundDefault.jpg.~tarvik.fff0-1.old").exists()


def backup_killed_at(p, folder: Path, calls: str, when: int = 1) -> None:
    """A backup killed at the `when`-th of these system calls (strace sends the signal
    there): the same moment every time, however busy the machine."""
    p.wine("cmd", "/c", "echo")  # the wineserver runs outside the trace
    subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", f"trace={calls}",
                    "-e", f"inject={calls}:signal=SIGKILL:when={when}",
                    "wine", PROGRAM, "/AUTO", "-QUIET", "-BACKUP"],
                   env=p.env, cwd=folder, timeout=60, check=False)


# The backup's flushes: of its profile file (still under its temporary name), then
# of the logo. Killed at the first, it has its folder and nothing whole in it.
HALF_WAY = "fsync,fdatasync"


def test_a_killed_backup_is_not_listed(win64):
    seed_system(win64)
    folder = win64.install()
    backup_killed_at(win64, folder, HALF_WAY)
    [made] = backups(folder)
    # Incomplete: shown nowhere, so nobody picks it (the catalogue skips hidden folders).
    assert keys_in(made / "OEMINFO.INI") != KEYS
    assert dos_attributes(made) & HIDDEN

    # A backup that runs to its end is shown.
    time.sleep(1)
    run_ends(win64, ["/AUTO", "-BACKUP"], cwd=folder)
    finished = [b for b in backups(folder) if b != made]
    assert len(finished) == 1
    assert keys_in(finished[0] / "OEMINFO.INI") == KEYS
    assert not dos_attributes(finished[0]) & HIDDEN


def test_a_backup_killed_as_it_hides_its_folder_shows_no_stamp_folder(win64):
    """Killed at the one system call that hides the new folder (strace sends the
    signal there): no stamp folder is to be seen, and the next backup leaves
    nothing of the killed one."""
    seed_system(win64)
    folder = win64.install()
    backup_killed_at(win64, folder, "setxattr,fsetxattr,lsetxattr")
    assert [b for b in backups(folder) if not dos_attributes(b) & HIDDEN] == []

    run_ends(win64, ["/AUTO", "-BACKUP"], cwd=folder)
    [made] = backups(folder)
    assert keys_in(made / "OEMINFO.INI") == KEYS
    assert not dos_attributes(made) & HIDDEN
    assert sorted(f.name for f in (folder / "OEM").iterdir()) == ["Backup"]


@pytest.mark.parametrize("trials", TRIALS, ids=batch_ids(TRIALS))
def test_two_backups_started_together_each_leave_whole_files(win64, trials):
    seed_system(win64)
    folder = win64.install()
    for trial in trials:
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
    backup_killed_at(win64, folder, HALF_WAY)
    [made] = backups(folder)
    assert dos_attributes(made) & HIDDEN
    run_ends(win64, ["/AUTO", "-BACKUP"], cwd=folder)
    # The killed run's folder is gone; the new one is whole and shown.
    [finished] = backups(folder)
    assert finished != made or not dos_attributes(finished) & HIDDEN
    assert keys_in(finished / "OEMINFO.INI") == KEYS
    assert not dos_attributes(finished) & HIDDEN


@pytest.mark.parametrize("kills", WRITE_KILLS, ids=batch_ids(WRITE_KILLS))
def test_killed_writes_never_leave_a_picture_lost(win64, kills):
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
    moments = kill_moments(20, 30)
    for kill in kills:
        proc = win64.start(PROGRAM, "/AUTO", "-WRITE", cwd=folder)
        time.sleep(0.02 + (whole_run - 0.02) * moments[kill])
        stop(win64, proc)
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


@pytest.mark.parametrize("kills", BACKUP_KILLS, ids=batch_ids(BACKUP_KILLS))
def test_killed_backups_leave_nothing_hidden_after_the_next_run(win64, kills):
    seed_system(win64)
    folder = win64.install()
    # A large system logo: a second of decoding inside every backup.
    Image.new("RGB", (8000, 2500), (10, 20, 30)).save(system_logo(win64), "JPEG", quality=95)
    started = time.time()
    run_ends(win64, ["/AUTO", "-BACKUP"], cwd=folder)
    whole_run = time.time() - started
    moments = kill_moments(6, 20)
    for kill in kills:
        proc = win64.start(PROGRAM, "/AUTO", "-BACKUP", cwd=folder)
        time.sleep(whole_run * moments[kill])
        stop(win64, proc)
    run_ends(win64, ["/AUTO", "-BACKUP"], cwd=folder)
    made = backups(folder)
    assert not [b for b in made if dos_attributes(b) & HIDDEN], made
    for backup in made:
        assert sorted(f.name for f in backup.iterdir()) == ["OEMINFO.INI", "OEMLOGO.BMP"], backup
        assert keys_in(backup / "OEMINFO.INI") == KEYS
