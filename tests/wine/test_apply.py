"""Save_OEM against the real registry and file system of a Wine prefix."""

from __future__ import annotations

import io

from PIL import Image

from apply_support import (BACKGROUNDS, LOGON, NT, OEM, OK_SAVE, PROFILE, TARGET,
                           bitmap_header, picture, preset, query_text, run, write_profile)
from logon_pictures import WINDOWS_7_MAX_BYTES, check_built_in


def prepare(p, with_folder: bool = True):
    # A fresh prefix has neither key (the program makes them when missing; see
    # test_missing_logon_key_is_made_and_the_picture_written).
    p.reg_add_key(OEM)
    p.reg_add_key(LOGON)
    if with_folder:
        p.host_path(BACKGROUNDS).mkdir(parents=True, exist_ok=True)


def target_bytes(p) -> bytes | None:
    path = p.host_path(TARGET)
    return path.read_bytes() if path.exists() else None


def test_values_and_logo_reach_the_native_view_and_system32(win64):
    p = win64
    prepare(p)
    logo = picture(200, 60, (200, 0, 0), "BMP")
    write_profile(p.host_path(r"C:\Tarvik\OEM\Preset\A"), change_back="0", logo=logo)
    out = run(p, *preset("A"), "Save_OEM")
    assert out.outcome("Save_OEM") == OK_SAVE, out

    assert query_text(p, OEM, "logo") == "OEMLOGO.BMP"
    for name, field in [("Manufacturer", "Manufacturer"), ("Model", "Model"),
                        ("SupportHours", "SupportHours"), ("SupportPhone", "SupportPhone"),
                        ("SupportURL", "SupportURL")]:
        assert p.reg_query(OEM, name) == ("REG_SZ", PROFILE[field]), name
        assert query_text(p, OEM, name, view=32) != PROFILE[field], name
    assert p.reg_query(NT, "RegisteredOwner") == ("REG_SZ", PROFILE["Owner"])
    assert p.reg_query(NT, "RegisteredOrganization") == ("REG_SZ", PROFILE["Organization"])

    native = p.system32 / "OEMLOGO.BMP"
    assert native.exists()
    assert not (p.syswow64 / "OEMLOGO.BMP").exists()
    data = native.read_bytes()
    width, height, bits, compression = bitmap_header(data)
    assert (width, height, compression) == (120, 120, 0)
    assert bits in (24, 32)
    image = Image.open(io.BytesIO(data)).convert("RGB")
    # The 200 x 60 picture is cut at the right edge; the background shows below it.
    assert image.getpixel((119, 0)) == (200, 0, 0)
    assert image.getpixel((0, 59)) == (200, 0, 0)
    assert image.getpixel((60, 100)) != (200, 0, 0)
    # ChangeBack 0: the logon screen is left alone.
    assert p.reg_query(LOGON, "OEMBackground") is None
    assert target_bytes(p) is None


def test_logon_screen_cases(win64):
    p = win64
    prepare(p)
    old = picture(64, 48, (1, 2, 3))
    custom = picture(800, 600, (0, 0, 255))
    big = picture(640, 480, (9, 9, 9), pad=300 * 1024)
    root = p.host_path(r"C:\Tarvik\OEM\Preset")
    write_profile(root / "clear", change_back="0", background="1", back=custom)
    write_profile(root / "restore", change_back="1", background="0", back=custom)
    write_profile(root / "custom", back=custom)
    write_profile(root / "big", back=big)
    write_profile(root / "none")
    # Hidden both ways the host knows: a dot name, and the hidden attribute.
    p.host_path(r"C:\Tarvik\.hidden.jpg").write_bytes(custom)
    p.host_path(r"C:\Tarvik\secret.jpg").write_bytes(custom)
    assert p.wine("cmd", "/c", r"attrib +h C:\Tarvik\secret.jpg").returncode == 0
    assert "H" in p.wine("cmd", "/c", r"attrib C:\Tarvik\secret.jpg").stdout.decode("cp936")[:12]

    def case(*steps, before=old):
        p.reg_add(LOGON, "OEMBackground", "REG_DWORD", "5")
        path = p.host_path(TARGET)
        if before is None:
            path.unlink(missing_ok=True)
        else:
            path.write_bytes(before)
        out = run(p, *steps)
        assert out.outcome("Save_OEM") == OK_SAVE, (steps, out)
        got = p.reg_query(LOGON, "OEMBackground")
        return (" ".join(got) if got else None), target_bytes(p)

    assert case(*preset("clear"), "Save_OEM") == ("REG_DWORD 0x5", old)
    assert case(*preset("restore"), "Save_OEM") == ("REG_DWORD 0x0", old)
    assert case(*preset("custom"), "Save_OEM") == ("REG_DWORD 0x1", custom)
    # Over 256 KB: Windows 7 would show its own picture, so it is written fitted.
    switch, written = case(*preset("big"), "Save_OEM", before=None)
    assert switch == "REG_DWORD 0x1"
    assert written[:2] == b"\xff\xd8" and len(written) <= 256 * 1024 < len(big)

    # The system profile's "BACK.JPG" with no such file in the current directory.
    switch, written = case("Input_REG", "set_value", "C_CLogonUI", "1", "set_value", "C_MLogonUI", "0",
                           "Save_OEM", before=None)
    assert switch == "REG_DWORD 0x1"
    builtin = written
    check_built_in(builtin, (1024, 768), WINDOWS_7_MAX_BYTES)
    # A hidden file counts as absent.
    for hidden in (r"C:\Tarvik\.hidden.jpg", r"C:\Tarvik\secret.jpg"):
        assert case("set_value", "C_CLogonUI", "1", "set_back", hidden, "Save_OEM") == \
            ("REG_DWORD 0x1", builtin), hidden
    # A longer picture already there is replaced whole.
    longer = builtin + b"\xAA" * 50000
    assert case(*preset("none"), "Save_OEM", before=longer) == ("REG_DWORD 0x1", builtin)


def test_screen_shape_chooses_the_built_in_picture(win64):
    p = win64
    prepare(p)
    write_profile(p.host_path(r"C:\Tarvik\OEM\Preset\none"))
    for width, height, size in [
        (1440, 900, (1440, 900)),
        (1024, 768, (1024, 768)),
        (1280, 1024, (1024, 768)),
        (1920, 1080, (1024, 768)),
    ]:
        out = run(p, *preset("none"), "Save_OEM", screen=(width * 15, height * 15))
        assert out.outcome("Save_OEM") == OK_SAVE, out
        check_built_in(target_bytes(p), size, WINDOWS_7_MAX_BYTES)


def test_windows_8_never_touches_the_logon_screen(make_prefix):
    p = make_prefix("win64", "win8")
    prepare(p)
    p.host_path(TARGET).write_bytes(b"old")
    write_profile(p.host_path(r"C:\Tarvik\OEM\Preset\restore"), background="0")
    write_profile(p.host_path(r"C:\Tarvik\OEM\Preset\custom"), back=picture(8, 8, (5, 5, 5)))
    for name in ("restore", "custom"):
        out = run(p, *preset(name), "Save_OEM", "form")
        assert out.step("start")["LogonUI_Off"] is True, out
        assert out.outcome("Save_OEM") == OK_SAVE, out
        assert out.step("form")["C_CLogonUI"] == 1, out
        assert p.reg_query(LOGON, "OEMBackground") is None
        assert p.host_path(TARGET).read_bytes() == b"old"
    assert query_text(p, OEM, "Model") == PROFILE["Model"]


def test_a_picture_that_cannot_be_written_puts_back_what_came_before(win64):
    p = win64
    prepare(p, with_folder=False)
    # A file holds oobe\INFO's name: the folder cannot be made, nor the picture written.
    blocker = p.host_path(r"C:\windows\system32\oobe\INFO")
    blocker.parent.mkdir(parents=True, exist_ok=True)
    blocker.write_bytes(b"")
    # OEMInformation is made by the apply, and taken away again with what it holds.
    p.reg_delete(OEM)
    p.reg_add(NT, "RegisteredOwner", "REG_SZ", "old owner")
    (p.system32 / "OEMLOGO.BMP").write_bytes(b"BM old logo")
    write_profile(p.host_path(r"C:\Tarvik\OEM\Preset\none"))
    out = run(p, *preset("none"), "Save_OEM", leaks=10)
    line = out.outcome("Save_OEM")
    print(line)
    assert line["step"] == "Save_OEM" and line["failure"]["number"] == 3, line
    assert line["failure"]["description"] not in ("", "unbuilt"), line
    assert "未能复原" not in line["failure"]["description"], line
    assert p.wine("reg", "query", OEM, "/reg:64").returncode != 0
    assert p.reg_query(NT, "RegisteredOwner") == ("REG_SZ", "old owner")
    assert p.reg_query(NT, "RegisteredOrganization") != ("REG_SZ", PROFILE["Organization"])
    assert (p.system32 / "OEMLOGO.BMP").read_bytes() == b"BM old logo"
    assert p.reg_query(LOGON, "OEMBackground") is None
    assert not p.host_path(BACKGROUNDS).exists()
    check_no_leaks(out)


def test_missing_logon_key_is_made_and_the_picture_written(win64):
    p = win64
    prepare(p)
    p.reg_delete(LOGON)
    custom = picture(32, 32, (0, 255, 0))
    write_profile(p.host_path(r"C:\Tarvik\OEM\Preset\custom"), back=custom)
    out = run(p, *preset("custom"), "Save_OEM")
    assert out.outcome("Save_OEM") == OK_SAVE, out
    assert p.reg_query(LOGON, "OEMBackground") == ("REG_DWORD", "0x1")
    assert target_bytes(p) == custom


def check_no_leaks(out) -> None:
    line = out.step("leaks")
    print(line)
    # Wine reports 0 for the counters; the slots of new objects climb on a leak.
    for name in ("gdi", "user", "handles", "slot", "gdislot"):
        before, after = line[name]
        assert after <= before, line


def test_refused_registry_write(win64):
    p = win64
    prepare(p)
    write_profile(p.host_path(r"C:\Tarvik\OEM\Preset\A"))
    p.reg_delete(OEM, "Manufacturer")
    p.reg_delete(OEM, "Model")

    # A refusal of one value through the seam, over the real registry.
    out = run(p, *preset("A"), "Save_OEM", refuse="Manufacturer", leaks=10)
    assert out.outcome("Save_OEM") == {"step": "Save_OEM", "args": [], "failure": {
        "number": 70, "description": "写入注册表时出错！"}}, out
    # Model, written before it, is taken away again: it was not there.
    assert p.reg_query(OEM, "Model") is None
    assert p.reg_query(OEM, "Manufacturer") is None
    check_no_leaks(out)

    # The host's own refusal: the key's security denies setting values. The host
    # enforces it when the key is opened, and that refusal is the apply's 70: it
    # ends there, before the next key.
    assert p.reg_query(NT, "RegisteredOwner") != ("REG_SZ", PROFILE["Owner"])
    out = run(p, *preset("A"), "Save_OEM", deny_key=OEM[5:])
    assert out[0] == {"step": "deny_key", "ok": True}, out
    assert out.outcome("Save_OEM") == {"step": "Save_OEM", "args": [], "failure": {
        "number": 70, "description": "写入注册表时出错！"}}, out
    assert p.reg_query(OEM, "Manufacturer") is None
    assert p.reg_query(NT, "RegisteredOwner") != ("REG_SZ", PROFILE["Owner"])


def test_successful_save_repeated_leaks_nothing(win64):
    p = win64
    prepare(p)
    write_profile(p.host_path(r"C:\Tarvik\OEM\Preset\custom"), logo=picture(50, 50, (1, 1, 1), "BMP"),
                  back=picture(16, 16, (2, 2, 2)))
    out = run(p, *preset("custom"), "Save_OEM", leaks=20)
    assert out.outcome("Save_OEM") == OK_SAVE, out
    check_no_leaks(out)
