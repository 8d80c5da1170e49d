"""Tarvik.exe never reads or writes through a link that somebody else made.

The program runs elevated from a folder that ordinary users can often write to,
so each name there may have been made a link to a file or folder only
administrators may touch. What Wine 8.0 can show of this:

- a hard link (made here on the host) is one file with two names, and
  GetFileInformationByHandle counts them, as Windows does;
- a Unix symbolic link to a folder is reported with FILE_ATTRIBUTE_REPARSE_POINT
  to path queries (GetFileAttributesW, FindFirstFileW), like a junction;
- a Unix symbolic link to a file is invisible (Wine reports the file it points
  to), and CreateSymbolicLinkW or a junction cannot be made at all (the first
  does nothing and returns success, the second is refused), so those kinds are
  left to Windows itself.
"""

from __future__ import annotations

import os
import shutil
import time
from pathlib import Path

from PIL import Image

from unattended_helpers import (OLD, PROGRAM, background_file, describe,
                                log_blocks, place_installation, read_ini, run_until_window,
                                seed_system, system_logo, write_bmp, write_jpg)

LINK_REFUSED = 1005
LINK_REFUSED_TEXT = "文件或文件夹是链接（符号链接、目录联接或硬链接），拒绝使用"


def secret_folder(p) -> Path:
    """Stands for a folder that only administrators can read and write."""
    folder = p.host_path(r"C:\Secret")
    folder.mkdir(exist_ok=True)
    (folder / "keep.txt").write_bytes(b"admin only\r\n")
    return folder


def listing(folder: Path) -> dict[str, bytes]:
    """Every name below the folder with the bytes of the files."""
    return {str(f.relative_to(folder)): f.read_bytes() if f.is_file() else b""
            for f in sorted(folder.rglob("*"))}


def remove(path: Path) -> None:
    """Removes a link as the link, a folder with what it holds."""
    if path.is_symlink():
        path.unlink()
    elif path.exists():
        shutil.rmtree(path)


def pixel(path: Path) -> tuple[int, int, int]:
    with Image.open(path) as image:
        return image.convert("RGB").getpixel((60, 60))


def run_backup(p, folder: Path, timeout: float = 60) -> dict[str, str] | None:
    """`/AUTO -BACKUP`; gives the message box it showed (pressed), None when it ended without."""
    proc = p.start(PROGRAM, "/AUTO", "-BACKUP", cwd=folder)
    deadline = time.time() + timeout
    try:
        while proc.poll() is None and time.time() < deadline:
            box = p.messagebox(1500)
            if box is not None:
                proc.wait(30)
                return box
        assert proc.poll() == 0, proc.poll()
        return None
    finally:
        if proc.poll() is None:
            proc.kill()
            p.kill()


def stamps(seconds: int) -> list[str]:
    """The backup folder names of the coming seconds (and the last two)."""
    now = time.time()
    return [time.strftime("%Y%m%d-%H%M%S", time.localtime(now + s)) for s in range(-2, seconds)]


def test_write_refuses_installation_files_that_are_hard_links(win64):
    seed_system(win64)
    folder = win64.install()
    secret = secret_folder(win64)
    private_jpg = write_jpg(secret / "private.jpg", (250, 5, 5))
    write_bmp(secret / "private.bmp", (5, 250, 5))
    place_installation(secret)
    for name, target in (("Back.jpg", "private.jpg"), ("OEMLogo.bmp", "private.bmp"),
                         ("Instal.INI", "Instal.INI")):
        for old in ("Instal.INI", "OEMLogo.bmp", "Back.jpg"):
            (folder / old).unlink(missing_ok=True)
        place_installation(folder)
        background_file(win64).unlink(missing_ok=True)
        (folder / name).unlink()
        os.link(secret / target, folder / name)
        log = folder / "Tarvik_ERR.TXT"
        log.unlink(missing_ok=True)
        logo_before = pixel(system_logo(win64))

        run_until_window(win64, ["/AUTO", "-WRITE"], cwd=folder)

        # Neither private picture reached the system folder, where everyone may read it.
        assert pixel(system_logo(win64)) != (5, 250, 5), name
        if background_file(win64).exists():
            assert background_file(win64).read_bytes() != private_jpg, name
        # Refused with its own number, logged; a refused logo or profile leaves the system's.
        [block] = log_blocks(log)
        assert block[5] == f"错误号码：{LINK_REFUSED}", block
        assert block[6] == "错误描述：" + LINK_REFUSED_TEXT, block
        if name != "Back.jpg":
            assert pixel(system_logo(win64)) == logo_before


def test_backup_is_never_written_into_a_linked_folder(win64):
    seed_system(win64)
    folder = win64.install()
    secret = secret_folder(win64)
    before = listing(secret)
    oem = folder / "OEM"
    for linked in ("OEM", r"OEM\Backup", "stamp"):
        remove(oem)
        if linked == "OEM":
            oem.symlink_to(secret, target_is_directory=True)
        elif linked == r"OEM\Backup":
            oem.mkdir()
            (oem / "Backup").symlink_to(secret, target_is_directory=True)
        else:
            (oem / "Backup").mkdir(parents=True)
            for stamp in stamps(60):
                (oem / "Backup" / stamp).symlink_to(secret, target_is_directory=True)

        log = folder / "Tarvik_ERR.TXT"
        log.unlink(missing_ok=True)
        run_until_window(win64, ["/AUTO", "-BACKUP"], cwd=folder)

        assert listing(secret) == before, linked
        if linked != "stamp":
            # Refused with its own number; a linked stamp gives way to a free one.
            [block] = log_blocks(log)
            assert block[5] == f"错误号码：{LINK_REFUSED}", (linked, block)


def test_backup_profile_replaces_a_linked_name_instead_of_writing_through_it(win64):
    seed_system(win64)
    folder = win64.install()
    secret = secret_folder(win64)
    admin_ini = secret / "admin.ini"
    admin_ini.write_bytes(b"[Admin]\r\nkey=1\r\n")
    backup = folder / "OEM" / "Backup"
    backup.mkdir(parents=True)
    for stamp in stamps(60):
        (backup / stamp).mkdir()
        os.link(admin_ini, backup / stamp / "OEMINFO.INI")

    assert run_backup(win64, folder) is None

    assert admin_ini.read_bytes() == b"[Admin]\r\nkey=1\r\n"
    written = [f for f in backup.iterdir() if (f / "OEMINFO.INI").stat().st_nlink == 1]
    assert len(written) == 1, written
    saved = read_ini(written[0] / "OEMINFO.INI")
    assert {k: saved[k] for k in OLD} == OLD
    assert "key" not in saved


def test_log_is_not_appended_to_a_file_with_another_name(win64):
    seed_system(win64)
    folder = win64.install()
    secret = secret_folder(win64)
    scripts = win64.host_path(r"C:\Scripts")
    scripts.mkdir()
    notes = secret / "notes.txt"
    notes.write_bytes(b"admin notes\r\n")
    os.link(notes, scripts / "Tarvik_ERR.TXT")

    # Instal.INI is missing, so the first deletion fails and would be logged.
    assert run_until_window(win64, ["/AUTO", "-DEL"], cwd=scripts) == "window"

    assert notes.read_bytes() == b"admin notes\r\n"
    # A log of our own beside it still works.
    (scripts / "Tarvik_ERR.TXT").unlink()
    assert run_until_window(win64, ["/AUTO", "-DEL"], cwd=scripts) == "window"
    blocks = log_blocks(scripts / "Tarvik_ERR.TXT")
    assert len(blocks) == 3  # one for each installation file
    block = blocks[0]
    assert block[5] == "错误号码：2"
    assert block[6] == "错误描述：" + describe(win64, 2)
