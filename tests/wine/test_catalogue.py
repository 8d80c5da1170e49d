"""The catalogue against the real directory listing, existence test, profile files
and pictures: catalogue_tool.exe runs Tarvik's start sequence beside Tarvik.exe
and works the list as the user would."""

import shutil

from unattended_helpers import NEW, OLD, seed_system, write_bmp, write_ini

ENTRY0 = "--------------我的OEM----------------"


def states(p, folder, *steps, program=r"C:\Tarvik\catalogue_tool.exe"):
    """One dict per state the tool printed: after the start, then after each step."""
    result = p.wine(program, *steps, cwd=folder, timeout=90)
    out = result.stdout.decode("utf-8").replace("\r\n", "\n")
    assert result.returncode == 0, out
    shown, state = [], {"items": []}
    for line in out.splitlines():
        if line == "--":
            shown.append(state)
            state = {"items": []}
            continue
        name, value = line.split("=", 1)
        if name == "item":
            state["items"].append(value)
        else:
            state[name] = value
    assert len(shown) == len(steps) + 1, out
    return shown


def install_both(p, folder=r"C:\Tarvik"):
    target = p.install(folder)
    p.install(folder, exe="catalogue_tool")
    return target


def test_without_an_oem_folder_the_list_holds_entry_zero_alone(win64):
    seed_system(win64)
    install_both(win64)
    start, ticked = states(win64, win64.host_path(r"C:\Tarvik"), "tick")
    for state in (start, ticked):
        assert state["items"] == [ENTRY0]
        assert state["selected"] == "0"
        assert state["manufacturer"] == OLD["Manufacturer"]
    assert ticked["box"] == "1"


def test_presets_are_listed_sorted_and_load_what_they_hold(win64):
    seed_system(win64)
    folder = install_both(win64)
    preset = folder / "OEM" / "Preset"
    # Created B first; A holds no profile file.
    (preset / "B").mkdir(parents=True)
    write_ini(preset / "B" / "OEMINFO.INI", NEW)
    write_bmp(preset / "B" / "OEMLOGO.BMP", (1, 2, 3), size=(100, 80))
    (preset / "A").mkdir()
    (preset / "Hidden").mkdir()
    (preset / "notes.txt").write_text("a file, not a preset")
    win64.wine("cmd", "/c", "attrib", "+h", r"C:\Tarvik\OEM\Preset\Hidden", check=True)

    start, a, b, a_again = states(win64, folder, "select=1", "select=2", "select=1")

    assert start["items"] == [ENTRY0, "A", "B"]
    assert start["selected"] == "0" and start["manufacturer"] == OLD["Manufacturer"]
    # A preset without OEMINFO.INI: the default logo, the system's texts stay.
    assert a["preview"] == "default" and a["preview_size"] == "120x120"
    assert a["manufacturer"] == OLD["Manufacturer"] and a["owner"] == OLD["Owner"]
    assert a["logo"] == start["logo"]
    # B loads its file, its logo and points at its logon picture.
    assert b["manufacturer"] == NEW["Manufacturer"] and b["organization"] == NEW["Organization"]
    assert b["logo"] == "OEMLOGO.BMP"
    assert b["back"].upper() == r"C:\TARVIK\OEM\PRESET\B\BACK.JPG"
    assert b["preview"] == "other" and b["preview_size"] == "100x80"
    assert (b["change"], b["restore"]) == ("1", "0")
    # Back to A: B's texts stay on screen, only the preview returns to the default.
    assert a_again["manufacturer"] == NEW["Manufacturer"] and a_again["preview"] == "default"


def test_backups_of_one_day_are_listed_in_time_order(win64):
    seed_system(win64)
    folder = install_both(win64)
    backup = folder / "OEM" / "Backup"
    for stamp in ("20260305-103000", "20260305-090000", "20260304-235959"):
        (backup / stamp).mkdir(parents=True)
        write_ini(backup / stamp / "OEMINFO.INI", dict(NEW, Model=stamp))
    (folder / "OEM" / "Preset").mkdir()

    start, ticked, last = states(win64, folder, "tick", "select=3")

    assert start["items"] == [ENTRY0]
    assert ticked["items"] == [ENTRY0, "20260304-235959", "20260305-090000", "20260305-103000"]
    assert ticked["selected"] == "0" and ticked["model"] == OLD["Model"]
    assert last["model"] == "20260305-103000"


def test_program_at_a_drive_root_lists_that_drives_presets(win64, tmp_path):
    seed_system(win64)
    drive = tmp_path / "d"
    (drive / "OEM" / "Preset" / "Dell").mkdir(parents=True)
    write_ini(drive / "OEM" / "Preset" / "Dell" / "OEMINFO.INI", dict(NEW, Manufacturer="Dell"))
    for exe in ("Tarvik", "catalogue_tool"):
        shutil.copy2(win64.tool(exe), drive / f"{exe}.exe")
    link = win64.path / "dosdevices" / "d:"
    if link.is_symlink() or link.exists():
        link.unlink()
    link.symlink_to(drive)

    start, dell = states(win64, drive, "select=1", program=r"D:\catalogue_tool.exe")

    assert start["items"] == [ENTRY0, "Dell"]
    assert dell["manufacturer"] == "Dell"
    assert dell["back"].upper() == r"D:\OEM\PRESET\DELL\BACK.JPG"
