"""Backup_OEM against the real registry, profile files and file system."""

from __future__ import annotations

import io
import shutil
import subprocess

from PIL import Image

from apply_support import (LOGON, NT, OEM, OK_BACKUP, OK_SAVE, PROFILE, TARGET, bitmap_header,
                           picture, query_text, run, start)

KEYS = ["Manufacturer", "Model", "SupportHours", "SupportPhone", "SupportURL", "Owner",
        "Organization", "ChangeBack", "OEMBackground"]
LOGO_COLOUR = (10, 200, 30)


def set_system(p, values: dict[str, str], logo: bytes | None, background: str | None,
               back: bytes | None) -> None:
    for name in ("Manufacturer", "Model", "SupportHours", "SupportPhone", "SupportURL"):
        p.reg_add(OEM, name, "REG_SZ", values[name])
    p.reg_add(OEM, "logo", "REG_SZ", "OEMLOGO.BMP")
    p.reg_add(NT, "RegisteredOwner", "REG_SZ", values["Owner"])
    p.reg_add(NT, "RegisteredOrganization", "REG_SZ", values["Organization"])
    if logo is not None:
        (p.system32 / "OEMLOGO.BMP").write_bytes(logo)
    p.reg_add_key(LOGON)
    if background is None:
        p.reg_delete(LOGON, "OEMBackground")
    else:
        p.reg_add(LOGON, "OEMBackground", "REG_DWORD", background)
    target = p.host_path(TARGET)
    target.parent.mkdir(parents=True, exist_ok=True)
    if back is None:
        target.unlink(missing_ok=True)
    else:
        target.write_bytes(back)


def backups(p):
    root = p.host_path(r"C:\Tarvik\OEM\Backup")
    return sorted(root.iterdir()) if root.exists() else []


def backup_once(p):
    """Backs the system up; gives the one backup folder there is then."""
    out = run(p, "Backup_OEM")
    assert out.outcome("Backup_OEM") == OK_BACKUP, out
    [folder] = backups(p)
    return folder


def read_profile(folder) -> list[tuple[str, str]]:
    text = (folder / "OEMINFO.INI").read_bytes().decode("gbk")
    lines = [l for l in text.splitlines() if l.strip()]
    assert lines[0] == "[General]", lines
    return [tuple(l.split("=", 1)) for l in lines[1:]]


def test_backup_folder_holds_the_systems_profile(win64):
    p = win64
    back = picture(1024, 768, (7, 8, 9))
    set_system(p, PROFILE, picture(120, 120, LOGO_COLOUR, "BMP"), "1", back)
    folder = backup_once(p)
    assert len(folder.name) == 15 and folder.name[8] == "-" and folder.name.replace("-", "").isdigit()
    assert sorted(f.name for f in folder.iterdir()) == ["BACK.JPG", "OEMINFO.INI", "OEMLOGO.BMP"]
    expected = [(k, PROFILE[k]) for k in KEYS[:7]] + [("ChangeBack", "1"), ("OEMBackground", "1")]
    assert read_profile(folder) == expected
    assert (folder / "BACK.JPG").read_bytes() == back
    data = (folder / "OEMLOGO.BMP").read_bytes()
    assert bitmap_header(data)[::3] == (120, 0)
    assert Image.open(io.BytesIO(data)).convert("RGB").getpixel((60, 60)) == LOGO_COLOUR


def test_switch_key_is_zero_when_missing_or_too_large(win64):
    p = win64
    set_system(p, PROFILE, None, None, None)
    for setup in ("no key", "no value", "70000", "0xFFFF0001"):
        shutil.rmtree(p.host_path(r"C:\Tarvik\OEM"), ignore_errors=True)
        if setup == "no key":
            p.reg_delete(LOGON)
        elif setup == "no value":
            p.reg_add_key(LOGON)
        else:
            p.reg_add(LOGON, "OEMBackground", "REG_DWORD", setup)
        folder = backup_once(p)
        profile = dict(read_profile(folder))
        assert profile["OEMBackground"] == "0", setup
        assert profile["ChangeBack"] == "1", setup
        # No system picture: no BACK.JPG in the backup; the logo is the empty preview.
        assert sorted(f.name for f in folder.iterdir()) == ["OEMINFO.INI", "OEMLOGO.BMP"], setup


def test_two_backups_in_one_second_each_get_a_folder_of_their_own(win64):
    p = win64
    set_system(p, PROFILE, None, "1", None)
    out = run(p, "Backup_OEM", "Backup_OEM")
    assert out.steps("Backup_OEM") == [OK_BACKUP, OK_BACKUP], out
    first, second = backups(p)
    assert first.name < second.name
    for folder in (first, second):
        assert [k for k, _ in read_profile(folder)] == KEYS


def test_read_only_program_directory_fails_the_backup(win64):
    p = win64
    set_system(p, PROFILE, None, "1", None)
    folder = p.host_path(r"C:\Tarvik")
    p.install(r"C:\Tarvik", exe="driver")
    subprocess.run(["chattr", "+i", str(folder)], check=True)
    try:
        out = run(p, "Backup_OEM")
    finally:
        subprocess.run(["chattr", "-i", str(folder)], check=True)
    # The system's number (no OEM folder could be made, so none is found to hold).
    assert out.outcome("Backup_OEM")["failure"]["number"] in (2, 3, 5), out
    assert not (folder / "OEM").exists()


def test_a_backup_restores_the_system_after_a_change(win64):
    p = win64
    back = picture(1024, 768, (7, 8, 9))
    set_system(p, PROFILE, picture(120, 120, LOGO_COLOUR, "BMP"), "1", back)
    folder = backup_once(p)

    changed = {k: v + "-改" for k, v in PROFILE.items()}
    set_system(p, changed, picture(120, 120, (0, 0, 0), "BMP"), "0", picture(10, 10, (1, 1, 1)))
    assert query_text(p, OEM, "Model") == changed["Model"]

    profile = rf"C:\Tarvik\OEM\Backup\{folder.name}\OEMINFO.INI"
    out = run(p, "Input_INI", profile, "Save_OEM")
    assert out.outcome("Save_OEM") == OK_SAVE, out
    for name in ("Manufacturer", "Model", "SupportHours", "SupportPhone", "SupportURL"):
        assert query_text(p, OEM, name) == PROFILE[name], name
    assert query_text(p, NT, "RegisteredOwner") == PROFILE["Owner"]
    assert query_text(p, NT, "RegisteredOrganization") == PROFILE["Organization"]
    assert p.reg_query(LOGON, "OEMBackground") == ("REG_DWORD", "0x1")
    assert p.host_path(TARGET).read_bytes() == back
    restored = Image.open(io.BytesIO((p.system32 / "OEMLOGO.BMP").read_bytes())).convert("RGB")
    assert restored.getpixel((60, 60)) == LOGO_COLOUR

    # A backup of the default logon screen restores the default.
    p.reg_add(LOGON, "OEMBackground", "REG_DWORD", "0")
    shutil.rmtree(p.host_path(r"C:\Tarvik\OEM"))
    folder = backup_once(p)
    p.reg_add(LOGON, "OEMBackground", "REG_DWORD", "1")
    out = run(p, "Input_INI", rf"C:\Tarvik\OEM\Backup\{folder.name}\OEMINFO.INI", "Save_OEM")
    assert out.outcome("Save_OEM") == OK_SAVE, out
    assert p.reg_query(LOGON, "OEMBackground") == ("REG_DWORD", "0x0")
