import json
"""A WINDIR of the user's own (HKCU\\Environment, which any user may set) must not
move where the elevated program writes, what it reads, or what it starts: every
path under the Windows folder comes from GetSystemWindowsDirectory."""

from pathlib import Path

import winehost
from unattended_helpers import (NEW_LOGO, OLD_LOGO, background_file, place_installation,
                                run_ends, same_pixels, seed_system, system_logo, write_bmp,
                                write_jpg)
from window_ui import launch

EVIL = r"C:\evil"


def prepare_evil(p) -> Path:
    """The user's WINDIR, with the folders a write into it would need; returns
    the host path. The user's environment is taken by every process started after."""
    evil = p.host_path(EVIL)
    (evil / "System32" / "oobe" / "INFO" / "backgrounds").mkdir(parents=True)
    p.reg_add(r"HKCU\Environment", "WINDIR", "REG_SZ", EVIL)
    # The attack is in place: a process of this user sees it.
    seen = p.wine("cmd", "/c", "echo", "%WINDIR%").stdout.decode("cp936").strip()
    assert seen == EVIL, seen
    return evil


def files_in(folder: Path) -> dict[str, bytes]:
    return {str(f.relative_to(folder)): f.read_bytes() for f in folder.rglob("*") if f.is_file()}


def test_unattended_backup_and_write_use_the_systems_windows_folder(win64):
    p = win64
    seed_system(p)
    real_back = write_jpg(background_file(p), (90, 20, 20))
    evil = prepare_evil(p)
    # What a copy from the user's folder would take instead.
    write_bmp(evil / "System32" / "OEMLOGO.BMP", (1, 2, 3))
    write_jpg(evil / "System32" / "oobe" / "INFO" / "backgrounds" / "backgroundDefault.JPG",
              (1, 200, 1))
    planted = files_in(evil)
    folder = p.install()
    place_installation(folder)

    run_ends(p, ["/AUTO", "-BACKUP", "-WRITE"], cwd=folder)

    assert files_in(evil) == planted, "something was written into the user's WINDIR"
    assert same_pixels(system_logo(p), folder / "OEMLogo.bmp")
    assert background_file(p).read_bytes() == (folder / "Back.jpg").read_bytes()
    backup = next((folder / "OEM" / "Backup").iterdir())
    assert (backup / "BACK.JPG").read_bytes() == real_back
    assert not (folder / "Tarvik_ERR.TXT").exists()


def test_window_shows_saves_and_helps_from_the_systems_windows_folder(win64):
    p = win64
    seed_system(p)
    evil = prepare_evil(p)
    # Of another size: shown and saved again, it would come out different.
    write_bmp(evil / "System32" / "OEMLOGO.BMP", (1, 2, 3), size=(60, 60))
    # A program that notes being started, where the user's WINDIR has Notepad.
    (evil / "NOTEPAD.EXE").write_bytes((winehost.BUILD / "planted.exe").read_bytes())
    planted = files_in(evil)
    window, proc = launch(p)
    assert window.wait_ready(30000)

    # Save writes the logo it shows, which is the system's own.
    window.press("Command4")
    assert p.messagebox() == {"title": "Tarvik", "text": "OEM保存成功！"}
    reference = p.host_path(r"C:\old.bmp")
    write_bmp(reference, OLD_LOGO)
    assert same_pixels(system_logo(p), reference)
    assert files_in(evil) == planted

    window.press("Command2")
    # Any Notepad window: this folder has no Help.TXT, so its caption names none.
    code, out = window.driver("top-window", 30000, "Notepad", "", timeout=90)
    assert not (evil / "STARTED.TXT").exists()
    assert code == 0, out
    found = json.loads(out)
    assert found["image"].lower() == r"c:\windows\notepad.exe"
