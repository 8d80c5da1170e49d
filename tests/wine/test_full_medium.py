"""A backup on a medium that fills up (a nearly full USB stick): a backup
folder is shown only when every file the system has was written whole, and
a run that could not write one fails with a logged number."""

from __future__ import annotations

import os
import subprocess

from PIL import Image

from unattended_helpers import OLD, background_file, log_blocks, read_ini, seed_system

KEYS = ["Manufacturer", "Model", "SupportHours", "SupportPhone", "SupportURL", "Owner",
        "Organization", "ChangeBack", "OEMBackground"]
HIDDEN = 0x2
PAGE = 4096


def dos_attributes(path) -> int:
    try:
        return int(os.getxattr(path, "user.DOSATTRIB").split(b"\0")[0], 16)
    except OSError:
        return 0


def free_bytes(folder) -> int:
    stat = os.statvfs(folder)
    return stat.f_bavail * stat.f_frsize


def leave_free(folder, kilobytes: int) -> None:
    """Fills the medium until this much is free (tmpfs counts whole pages)."""
    filler = folder / "filler.bin"
    filler.unlink(missing_ok=True)
    extra = free_bytes(folder) - kilobytes * 1024
    if extra > 0:
        with open(filler, "wb") as out:
            out.write(b"\0" * (extra // PAGE * PAGE))
    assert abs(free_bytes(folder) - kilobytes * 1024) < PAGE, free_bytes(folder)


def keys_in(profile) -> list[str]:
    text = profile.read_bytes().decode("gbk", "replace") if profile.exists() else ""
    return [line.split("=", 1)[0] for line in text.splitlines() if "=" in line]


def test_no_broken_backup_is_ever_shown_and_none_ends_with_0(win64):
    p = win64
    seed_system(p)
    picture = background_file(p)
    picture.parent.mkdir(parents=True, exist_ok=True)
    # Noise, so that the picture is large: about 150 KB.
    Image.frombytes("RGB", (420, 320), os.urandom(420 * 320 * 3)).save(picture, "JPEG", quality=90)
    drive = p.add_drive("t")
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1600k", "tmpfs", str(drive)], check=True)
    try:
        folder = drive / "Tarvik"
        folder.mkdir()
        (folder / "Tarvik.exe").write_bytes((p.install() / "Tarvik.exe").read_bytes())
        scripts = p.host_path(r"C:\Scripts")
        scripts.mkdir(exist_ok=True)
        log = scripts / "Tarvik_ERR.TXT"
        whole_size = None
        outcomes = {}
        for kilobytes in (0, 8, 30, 80, 400):
            subprocess.run(["rm", "-rf", str(folder / "OEM")], check=True)
            log.unlink(missing_ok=True)
            leave_free(drive, kilobytes)
            result = p.wine(r"T:\Tarvik\Tarvik.exe", "/AUTO", "-QUIET", "-BACKUP", cwd=scripts, timeout=90)
            backups = folder / "OEM" / "Backup"
            made = sorted(backups.iterdir()) if backups.exists() else []
            shown = [b for b in made if not dos_attributes(b) & HIDDEN]
            outcomes[kilobytes] = result.returncode
            if result.returncode == 0:
                # Done: one folder, shown, with every file whole.
                assert len(shown) == 1 and made == shown, (kilobytes, made)
                [backup] = shown
                assert sorted(f.name for f in backup.iterdir()) == ["BACK.JPG", "OEMINFO.INI", "OEMLOGO.BMP"]
                assert keys_in(backup / "OEMINFO.INI") == KEYS, kilobytes
                assert {k: read_ini(backup / "OEMINFO.INI")[k] for k in OLD} == OLD
                assert (backup / "BACK.JPG").read_bytes() == picture.read_bytes()
                with Image.open(backup / "OEMLOGO.BMP") as logo:
                    assert logo.size == (120, 120)
                assert not log.exists()
                whole_size = sum(f.stat().st_size for f in backup.iterdir())
            else:
                # Failed: nothing shown, the hidden folder gone, the failure logged.
                assert shown == [], (kilobytes, shown)
                assert made == [], (kilobytes, made, [sorted(f.name for f in m.iterdir()) for m in made])
                [block] = log_blocks(log)
                assert block[5].startswith("错误号码：") and block[5] != "错误号码：0", block
        # Too little room for a whole backup fails every time; enough room succeeds.
        assert whole_size is not None and whole_size > 80 * 1024, outcomes
        assert [outcomes[k] != 0 for k in (0, 8, 30, 80)] == [True] * 4, outcomes
        assert outcomes[400] == 0, outcomes
    finally:
        p.kill()
        subprocess.run(["umount", "-l", str(drive)], check=False)
