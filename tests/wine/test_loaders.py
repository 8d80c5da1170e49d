"""Profile-file keys and the two loaders against the real services under Wine:
GetPrivateProfileStringA on GBK files, the registry's views, the native
system32, picture loading and the existence test."""

from __future__ import annotations

import subprocess
from pathlib import Path

import pytest
from PIL import Image

OEM_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\OEMInformation"
NT_KEY = r"HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion"
READ_FAILURE = "分析配置文件时错误！\n\n区域：{}\n键：{}"


# The form's members that the loaders fill, as the driver's "form" step gives them.
MEMBERS = ("T_logo", "T_Manufacturer", "T_Model", "T_SupportHours", "T_SupportPhone",
           "T_SupportURL", "T_Owner", "T_Organization", "T_LogonUI", "Back_Path", "C_CLogonUI",
           "C_MLogonUI", "preview", "preview_is_default")


def run(p, *steps: str, timeout: float = 90):
    """The driver after the start sequence's host steps: its lines, and the form
    after each "form" step."""
    out = p.drive(*steps, timeout=timeout, start="host")
    return out, [{k: o[k] for k in MEMBERS} for o in out.steps("form")]


def texts(out, step):
    return [o["text"] for o in out.steps(step)]


def ends_after_box(p, *steps: str):
    """Runs the driver, answers the one message box, and waits for the process to end."""
    driving = p.start_drive(*steps, start="host")
    box = p.messagebox(30000)
    try:
        out, code = driving.finish(timeout=60)
    except subprocess.TimeoutExpired:
        pytest.fail("the program did not end after the message")
    return box, out, code


def ini(p, windows_path: str, body: bytes) -> Path:
    path = p.host_path(windows_path)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(body)
    return path


def profile_bytes(**keys: str) -> bytes:
    lines = ["[General]"] + [f"{k}={v}" for k, v in keys.items()]
    return ("\r\n".join(lines) + "\r\n").encode("gbk")


def full_profile(**override: str) -> dict[str, str]:
    keys = {"Manufacturer": "联想", "Model": "天逸 510", "SupportHours": "9:00-18:00",
            "SupportPhone": "400-100", "SupportURL": "http://example.cn", "Owner": "张三",
            "Organization": "某公司", "ChangeBack": "0", "OEMBackground": "0"}
    keys.update(override)
    return keys


def bmp(path: Path, size: tuple[int, int], colour=(200, 30, 30)) -> Path:
    path.parent.mkdir(parents=True, exist_ok=True)
    Image.new("RGB", size, colour).save(path, "BMP")
    return path


def snapshot(folder: Path) -> dict[str, bytes]:
    return {str(f.relative_to(folder)): f.read_bytes() if f.is_file() else b"<dir>"
            for f in sorted(folder.rglob("*"))}


# ------------------------------------------------------------------ Read/Write

def test_reads_cut_at_49_bytes_on_whole_characters_and_empty_values_read_empty(win64):
    p = win64
    ini(p, r"C:\prof\a.ini", b"[General]\r\nS60=" + b"a" * 60 + b"\r\nS49=" + b"b" * 49 +
        b"\r\nDB30=" + ("中" * 30).encode("gbk") + b"\r\nEmpty=\r\nCN=" + "联想电脑".encode("gbk") + b"\r\n")
    new = r"C:\prof\new.ini"
    out, _ = run(p, *[a for key in ("S60", "S49", "DB30", "Empty", "CN")
                      for a in ("ProfileRead", "General", key, "50", r"C:\prof\a.ini")],
                 "Write_INI", "General", "城市", "北京", new,
                 "Write_INI", "General", "Blank", "", new,
                 "ProfileRead", "General", "Blank", "50", new)
    reads = texts(out, "ProfileRead")
    assert reads == ["a" * 49, "b" * 49, "中" * 24, "", "联想电脑", ""]
    assert out.steps("ProfileRead")[2]["bytes"] == 48
    assert [o.get("ok") for o in out.steps("Write_INI")] == [True, True]
    stored = p.host_path(new).read_bytes()
    assert "城市=北京".encode("gbk") in stored
    assert b"Blank=" in stored


@pytest.mark.parametrize("case", ["key", "section", "file", "loader"])
def test_a_missing_key_shows_the_message_and_ends_the_program(win64, case):
    p = win64
    ini(p, r"C:\prof\a.ini", profile_bytes(**full_profile(Organization="x")))
    preset = r"C:\prof\P\OEMINFO.INI"
    keys = full_profile()
    del keys["Organization"]
    ini(p, preset, profile_bytes(**keys))
    args, section, key = {
        "key": (["ProfileRead", "General", "Gone", "50", r"C:\prof\a.ini"], "General", "Gone"),
        "section": (["ProfileRead", "区域二", "Model", "50", r"C:\prof\a.ini"], "区域二", "Model"),
        "file": (["ProfileRead", "General", "Model", "50", r"C:\prof\none.ini"], "General", "Model"),
        "loader": (["Input_INI", preset], "General", "Organization"),
    }[case]
    box, out, _ = ends_after_box(p, *args, "form")
    assert box == {"title": "警告", "text": READ_FAILURE.format(section, key)}
    assert not out.finished
    assert out.steps(args[0]) == [] and out.steps("form") == [], out
    assert not p.host_path(r"C:\prof\none.ini").exists()


def test_a_write_into_a_missing_folder_shows_the_message_and_ends(win64):
    p = win64
    box, out, _ = ends_after_box(p, "Write_INI", "General", "Model", "M", r"C:\nofolder\x.ini", "form")
    assert box == {"title": "消息", "text": "写入失败"}
    assert out.steps("Write_INI") == [] and not out.finished, out
    assert not p.host_path(r"C:\nofolder").exists()


# --------------------------------------------------------------------- Input_REG

def boxes(change: int, restore: int) -> list[str]:
    return ["set_value", "C_CLogonUI", str(change), "set_value", "C_MLogonUI", str(restore)]


def import_reg(p, values: dict[str, dict[str, str | None]]) -> None:
    """Texts into the native view; None deletes the value."""
    p.reg_import({key: [f'"{name}"=' + ("-" if data is None else
                                       '"' + data.replace("\\", "\\\\") + '"')
                        for name, data in named.items()]
                  for key, named in values.items()})


@pytest.mark.parametrize("arch", ["win64", "win32"])
def test_input_reg_reads_the_native_view_and_the_native_system32(request, arch):
    p = request.getfixturevalue(arch)
    import_reg(p, {OEM_KEY: {"logo": "OEMLOGO.BMP", "Manufacturer": "联想", "Model": "天逸",
                             "SupportHours": "全天", "SupportPhone": "800", "SupportURL": "http://a.cn"},
                   NT_KEY: {"RegisteredOwner": "张三", "RegisteredOrganization": "某公司"}})
    bmp(p.system32 / "OEMLOGO.BMP", (40, 30))
    if arch == "win64":
        # Decoys in the WoW64 view and folder that a redirected 32-bit program would see.
        p.reg_add(OEM_KEY, "Manufacturer", "REG_SZ", "wrong view", view=32)
        bmp(p.syswow64 / "OEMLOGO.BMP", (20, 10))

    out, dumps = run(p, *boxes(1, 1), "Input_REG", "form")
    assert out.step("start")["OS_Bit"] == (64 if arch == "win64" else 32)
    assert dumps[0] == {"T_logo": "OEMLOGO.BMP", "T_Manufacturer": "联想", "T_Model": "天逸",
                        "T_SupportHours": "全天", "T_SupportPhone": "800", "T_SupportURL": "http://a.cn",
                        "T_Owner": "张三", "T_Organization": "某公司", "T_LogonUI": "BACK.JPG",
                        "Back_Path": "BACK.JPG", "C_CLogonUI": 1, "C_MLogonUI": 1,
                        "preview": [40, 30], "preview_is_default": False}

    # A drive path is taken as it is and a missing value empties its member;
    # then a drive path to a missing file leaves the preview empty.
    bmp(p.host_path(r"C:\pics\logo.bmp"), (50, 50))
    import_reg(p, {OEM_KEY: {"logo": r"C:\pics\logo.bmp", "Model": None}})
    _, dumps = run(p, *boxes(1, 0), "Input_REG", "form")
    assert (dumps[0]["T_logo"], dumps[0]["preview"], dumps[0]["T_Model"]) == \
        (r"C:\pics\logo.bmp", [50, 50], "")
    assert (dumps[0]["C_CLogonUI"], dumps[0]["C_MLogonUI"]) == (1, 0)

    (p.host_path(r"C:\pics\logo.bmp")).unlink()
    _, dumps = run(p, "Input_REG", "form")
    assert (dumps[0]["T_logo"], dumps[0]["preview"]) == (r"C:\pics\logo.bmp", None)


# --------------------------------------------------------------------- Input_INI

def test_input_ini_logo_default_damaged_and_hidden(win64):
    p = win64
    presets = {}
    for name in "ABCD":
        path = rf"C:\Tarvik\OEM\Preset\{name}\OEMINFO.INI"
        ini(p, path, profile_bytes(**full_profile(Model=f"型号{name}", ChangeBack="1", OEMBackground="1")))
        presets[name] = path
    bmp(p.host_path(r"C:\Tarvik\OEM\Preset\B\OEMLOGO.BMP"), (64, 48))
    p.host_path(r"C:\Tarvik\OEM\Preset\C\OEMLOGO.BMP").write_bytes(b"BM" + b"\x00garbage" * 40)
    bmp(p.host_path(r"C:\Tarvik\OEM\Preset\D\OEMLOGO.BMP"), (33, 33))
    attrib = p.wine("attrib", "+h", r"C:\Tarvik\OEM\Preset\D\OEMLOGO.BMP")
    assert attrib.returncode == 0, attrib

    out, dumps = run(p, "Input_INI", presets["A"], "form",
                     "Input_INI", presets["B"], "form",
                     "Input_INI", presets["C"], "form",
                     "Input_INI", presets["D"], "form",
                     "Input_INI", r"C:\Tarvik\OEM\Preset\None\OEMINFO.INI", "form")
    # The design's logo, from the program's resources.
    assert out.step("form")["default_logo"] == [120, 120]
    a, b, c, d, missing = dumps
    assert a == {"T_logo": "OEMLOGO.BMP", "T_Manufacturer": "联想", "T_Model": "型号A",
                 "T_SupportHours": "9:00-18:00", "T_SupportPhone": "400-100",
                 "T_SupportURL": "http://example.cn", "T_Owner": "张三", "T_Organization": "某公司",
                 "T_LogonUI": "BACK.JPG", "Back_Path": r"C:\Tarvik\OEM\Preset\A\BACK.JPG",
                 "C_CLogonUI": 1, "C_MLogonUI": 0, "preview": [120, 120], "preview_is_default": True}
    assert (b["preview"], b["preview_is_default"]) == ([64, 48], False)
    # Damaged: refused with the decoder's number, and the window stays as it was.
    refused = out.steps("Input_INI")[2]
    assert refused.get("failure", {}).get("number", 0) != 0, refused
    assert c == b
    # Hidden counts as absent.
    assert (d["preview"], d["preview_is_default"]) == ([120, 120], True)
    assert missing == d


# ------------------------------------------------------------------- bad input

BIN = b"\x00\x01garbage\x80\r\n[General]\r\n\x00\x02=\x7f\r\nModel=\x01\x02ok\x1b\r\nJunk=\x81\r\n"


def test_binary_bytes_huge_lines_and_long_paths_give_a_clear_outcome(win64):
    p = win64
    root = p.host_path(r"C:\bad")
    ini(p, r"C:\bad\bin.ini", BIN)
    ini(p, r"C:\bad\controls.ini", BIN.replace(b"Junk=\x81\r\n", b""))
    ini(p, r"C:\bad\huge.ini", b"[General]\r\n" + b"z" * (1 << 20) + b"\r\nModel=" + b"x" * (1 << 20) + b"\r\n")
    # Bytes that look like a UTF-16 byte-order mark make the service read another text.
    ini(p, r"C:\bad\bom.ini", b"\xff\xfe[General]\r\nModel=M\r\n")
    # Folders whose file path comes close to, and beyond, MAX_PATH.
    near = r"C:\bad" + "".join("\\" + c * 60 for c in "abc") + "\\" + "d" * 57
    far = near + "\\" + "e" * 60
    near_file, far_file = near + r"\OEMINFO.INI", far + r"\OEMINFO.INI"
    assert len(near_file) == 259
    ini(p, near_file, profile_bytes(**full_profile()))
    ini(p, far_file, profile_bytes(**full_profile(Model="far")))
    before = snapshot(root)

    out, dumps = run(p, "ProfileRead", "General", "Model", "50", r"C:\bad\controls.ini",
                     "Input_INI", near_file, "form", timeout=120)
    assert texts(out, "ProfileRead") == ["\x01\x02ok\x1b"]
    assert dumps[0]["T_Model"] == "天逸 510"
    assert dumps[0]["Back_Path"] == near + r"\BACK.JPG"

    # Bytes that are no text of the code page (a lone lead byte before a line's
    # end), or too many of them for a profile, end after the message that says so.
    # The existence test sees the file beyond MAX_PATH, the ANSI service cannot
    # read it; a file taken for UTF-16 has no such key.
    no_text = "分析配置文件时错误！\n\n文件既不是有效的UTF-8，也不是系统代码页的文本（第{}个字节）"
    for args, text in [
            (["ProfileRead", "General", "Junk", "50", r"C:\bad\bin.ini"], no_text.format(BIN.index(b"\x81") + 1)),
            (["ProfileRead", "General", "Model", "50", r"C:\bad\huge.ini"],
             "分析配置文件时错误！\n\n文件大于64KB，不是配置文件"),
            (["Input_INI", far_file], READ_FAILURE.format("General", "Manufacturer")),
            (["ProfileRead", "General", "Model", "50", r"C:\bad\bom.ini"], READ_FAILURE.format("General", "Model"))]:
        box, out, _ = ends_after_box(p, *args, "form")
        assert box == {"title": "警告", "text": text}
        assert out.steps("form") == [], out
    assert snapshot(root) == before
