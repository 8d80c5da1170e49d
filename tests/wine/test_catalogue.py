"""The catalogue against the real directory listing, existence test, profile files
and pictures: the driver runs Tarvik's start sequence from the program's folder
and works the list as the user would."""

import shutil

from unattended_helpers import NEW, OLD, seed_system, write_bmp, write_ini

ENTRY0 = "--------------我的OEM----------------"


def states(p, folder, *actions, at=r"C:\Tarvik"):
    """The form after the start sequence, then after each action (a step with its
    arguments)."""
    steps = ["form"] + [word for action in actions for word in (*action, "form")]
    out = p.drive(*steps, at=at, cwd=folder, timeout=90, start="all")
    assert not [o for o in out if "failure" in o], out
    return out.steps("form")


TICK = ("click", "C_BACKUP")


def select(index):
    return ("select", index)


def install(p, folder=r"C:\Tarvik"):
    return p.install(folder, exe="driver")


def test_without_an_oem_folder_the_list_holds_entry_zero_alone(win64):
    seed_system(win64)
    install(win64)
    start, ticked = states(win64, win64.host_path(r"C:\Tarvik"), TICK)
    for state in (start, ticked):
        assert state["items"] == [ENTRY0]
        assert state["selected"] == 0
        assert state["T_Manufacturer"] == OLD["Manufacturer"]
    assert ticked["C_BACKUP"] == 1


def test_presets_are_listed_sorted_and_load_what_they_hold(win64):
    seed_system(win64)
    folder = install(win64)
    preset = folder / "OEM" / "Preset"
    # Created B first; A holds no profile file.
    (preset / "B").mkdir(parents=True)
    write_ini(preset / "B" / "OEMINFO.INI", NEW)
    write_bmp(preset / "B" / "OEMLOGO.BMP", (1, 2, 3), size=(100, 80))
    (preset / "A").mkdir()
    (preset / "Hidden").mkdir()
    (preset / "notes.txt").write_text("a file, not a preset")
    win64.wine("cmd", "/c", "attrib", "+h", r"C:\Tarvik\OEM\Preset\Hidden", check=True)

    start, a, b, a_again = states(win64, folder, select(1), select(2), select(1))

    assert start["items"] == [ENTRY0, "A", "B"]
    assert start["selected"] == 0 and start["T_Manufacturer"] == OLD["Manufacturer"]
    # A preset without OEMINFO.INI: the default logo, the system's texts stay.
    assert a["preview_is_default"] and a["preview"] == [120, 120]
    assert a["T_Manufacturer"] == OLD["Manufacturer"] and a["T_Owner"] == OLD["Owner"]
    assert a["T_logo"] == start["T_logo"]
    # B loads its file, its logo and points at its logon picture.
    assert b["T_Manufacturer"] == NEW["Manufacturer"] and b["T_Organization"] == NEW["Organization"]
    assert b["T_logo"] == "OEMLOGO.BMP"
    assert b["Back_Path"].upper() == r"C:\TARVIK\OEM\PRESET\B\BACK.JPG"
    assert not b["preview_is_default"] and b["preview"] == [100, 80]
    assert (b["C_CLogonUI"], b["C_MLogonUI"]) == (1, 0)
    # Back to A: B's texts stay on screen, only the preview returns to the default.
    assert a_again["T_Manufacturer"] == NEW["Manufacturer"] and a_again["preview_is_default"]


def test_backups_of_one_day_are_listed_in_time_order(win64):
    seed_system(win64)
    folder = install(win64)
    backup = folder / "OEM" / "Backup"
    for stamp in ("20260305-103000", "20260305-090000", "20260304-235959"):
        (backup / stamp).mkdir(parents=True)
        write_ini(backup / stamp / "OEMINFO.INI", dict(NEW, Model=stamp))
    (folder / "OEM" / "Preset").mkdir()

    start, ticked, last = states(win64, folder, TICK, select(3))

    assert start["items"] == [ENTRY0]
    assert ticked["items"] == [ENTRY0, "20260304-235959", "20260305-090000", "20260305-103000"]
    assert ticked["selected"] == 0 and ticked["T_Model"] == OLD["Model"]
    assert last["T_Model"] == "20260305-103000"


def test_program_at_a_drive_root_lists_that_drives_presets(win64, tmp_path):
    seed_system(win64)
    drive = tmp_path / "d"
    (drive / "OEM" / "Preset" / "Dell").mkdir(parents=True)
    write_ini(drive / "OEM" / "Preset" / "Dell" / "OEMINFO.INI", dict(NEW, Manufacturer="Dell"))
    shutil.copy2(win64.tool("driver"), drive / "driver.exe")
    link = win64.path / "dosdevices" / "d:"
    if link.is_symlink() or link.exists():
        link.unlink()
    link.symlink_to(drive)

    start, dell = states(win64, drive, select(1), at="D:\\")

    assert start["items"] == [ENTRY0, "Dell"]
    assert dell["T_Manufacturer"] == "Dell"
    assert dell["Back_Path"].upper() == r"D:\OEM\PRESET\DELL\BACK.JPG"
