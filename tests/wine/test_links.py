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
from pathlib import Path

from PIL import Image

from unattended_helpers import (background_file, describe, log_blocks, place_installation,
                                run_until_window, seed_system, system_logo, write_bmp, write_jpg)

LINK_REFUSED = 1002
LINK_REFUSED_TEXT = "文件或文件夹是链接（符号链接、目录联接或硬链接），拒绝使用"


def secret_folder(p) -> Path:
    """Stands for a folder that only administrators can read and write."""
    folder = p.host_path(r"C:\Secret")
    folder.mkdir(exist_ok=True)
    (folder / "keep.txt").write_bytes(b"admin only\r\n")
    return folder


def pixel(path: Path) -> tuple[int, int, int]:
    with Image.open(path) as image:
        return image.convert("RGB").getpixel((60, 60))


def test_write_refuses_installation_pictures_that_are_hard_links(win64):
    seed_system(win64)
    folder = win64.install()
    secret = secret_folder(win64)
    private_jpg = write_jpg(secret / "private.jpg", (250, 5, 5))
    write_bmp(secret / "private.bmp", (5, 250, 5))
    for name, target in (("Back.jpg", "private.jpg"), ("OEMLogo.bmp", "private.bmp")):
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
        if name == "Back.jpg":
            # The refused copy ends the work and is logged with its own number.
            [block] = log_blocks(log)
            assert block[5] == f"错误号码：{LINK_REFUSED}", block
            assert block[6] == "错误描述：" + LINK_REFUSED_TEXT, block
        else:
            # The logo is loaded as a step of its own and skipped: the system's
            # logo stays, and the rest of the profile is applied.
            assert pixel(system_logo(win64)) == logo_before
            assert not log.exists()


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
    [block] = log_blocks(scripts / "Tarvik_ERR.TXT")
    assert block[5] == "错误号码：2"
    assert block[6] == "错误描述：" + describe(win64, 2)
