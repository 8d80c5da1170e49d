"""A program folder whose name holds a character that the ANSI code page (936)
cannot hold: the profile files inside it are still read and written, since the
profile-string service is given the path in UTF-16. The files themselves stay
in the ANSI code page."""

import time

from unattended_helpers import (NEW, OLD, place_installation, read_ini, reg_values, seed_system)
from window_ui import ID, launch

FOLDER = r"C:\装机_한글"   # Hangul is not in code page 936
PRESET = "青松装机"
APPLIED = {k: NEW[k] for k in OLD}


def ends_without_a_message(p, args, cwd, timeout=60.0) -> None:
    proc = p.start(FOLDER + r"\Tarvik.exe", *args, cwd=cwd)
    deadline = time.time() + timeout
    try:
        while proc.poll() is None:
            box = p.messagebox(500)
            assert box is None, f"{args}: {box}"
            assert time.time() < deadline, f"{args}: did not end within {timeout} s"
        assert proc.returncode == 0, proc.returncode
    finally:
        if proc.poll() is None:
            proc.kill()
            p.kill()


def test_unattended_write_then_backup_in_the_folder(win64):
    p = win64
    seed_system(p)
    folder = p.install(FOLDER)
    assert "한" in str(folder)
    place_installation(folder)

    ends_without_a_message(p, ["/AUTO", "-WRITE"], cwd=folder)
    assert reg_values(p) == APPLIED

    ends_without_a_message(p, ["/AUTO", "-BACKUP"], cwd=folder)
    backups = list((folder / "OEM" / "Backup").iterdir())
    assert len(backups) == 1
    # The platform's service wrote the backup's profile in code page 936.
    saved = read_ini(backups[0] / "OEMINFO.INI")
    assert {k: saved[k] for k in OLD} == APPLIED
    assert not (folder / "Tarvik_ERR.TXT").exists()


def test_picking_a_preset_in_the_folder_loads_it(win64):
    p = win64
    folder = p.install(FOLDER)
    preset = folder / "OEM" / "Preset" / PRESET
    preset.mkdir(parents=True)
    values = dict(NEW, Manufacturer="青松电脑", Model="QS-1")
    lines = ["[General]"] + [f"{k}={v}" for k, v in values.items()]
    (preset / "OEMINFO.INI").write_bytes(("\r\n".join(lines) + "\r\n").encode("gbk"))
    window, proc = launch(p, folder=FOLDER)
    assert window.wait_ready(30000)

    window.select("Combo1", 1)
    box = p.messagebox(3000)
    assert box is None, box
    data = window.until(lambda d: d["by_id"][ID["T_Model"]]["text"] == "QS-1", what="the preset")
    assert data["by_id"][ID["T_Manufacturer"]]["text"] == "青松电脑"
    window.close()
    proc.wait(30)
