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


def parse(stdout: bytes) -> tuple[list[tuple[str, str]], list[dict[str, str]]]:
    """All name=value lines, and the dumps among them."""
    lines, dumps, current = [], [], {}
    for raw in stdout.decode("utf-8").splitlines():
        if "=" not in raw:
            continue
        name, value = raw.split("=", 1)
        value = value.replace("\\n", "\n").replace("\\r", "\r")
        lines.append((name, value))
        if name == "end_of_dump":
            dumps.append(current)
            current = {}
        elif name in ("T_logo", "T_Manufacturer", "T_Model", "T_SupportHours", "T_SupportPhone",
                      "T_SupportURL", "T_Owner", "T_Organization", "T_LogonUI", "Back_Path",
                      "C_CLogonUI", "C_MLogonUI", "preview", "preview_is_default"):
            current[name] = value
    return lines, dumps


def run(p, *args: str, timeout: float = 90):
    result = p.wine(p.tool("loaders_tool"), *args, timeout=timeout)
    lines, dumps = parse(result.stdout)
    assert ("finished", "1") in lines, (result.returncode, result.stdout, result.stderr)
    return lines, dumps


def values(lines, name):
    return [v for n, v in lines if n == name]


def ends_after_box(p, *args: str) -> tuple[dict | None, list[tuple[str, str]], int]:
    """Runs the tool, answers the one message box, and waits for the process to end."""
    proc = p.start(p.tool("loaders_tool"), *args)
    box = p.messagebox(30000)
    try:
        out, _ = proc.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
        pytest.fail(f"the program did not end after the message: {out!r}")
    lines, _ = parse(out)
    return box, lines, proc.returncode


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
    lines, _ = run(p, *[a for key in ("S60", "S49", "DB30", "Empty", "CN")
                        for a in ("read_ini", "General", key, "50", r"C:\prof\a.ini")],
                   "write_ini", "General", "城市", "北京", new,
                   "write_ini", "General", "Blank", "", new,
                   "read_ini", "General", "Blank", "50", new)
    reads = values(lines, "read")
    assert reads == ["a" * 49, "b" * 49, "中" * 24, "", "联想电脑", ""]
    assert values(lines, "read_bytes")[2] == "48"
    assert values(lines, "written") == ["1", "1"]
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
        "key": (["read_ini", "General", "Gone", "50", r"C:\prof\a.ini"], "General", "Gone"),
        "section": (["read_ini", "区域二", "Model", "50", r"C:\prof\a.ini"], "区域二", "Model"),
        "file": (["read_ini", "General", "Model", "50", r"C:\prof\none.ini"], "General", "Model"),
        "loader": (["input_ini", preset], "General", "Organization"),
    }[case]
    box, lines, _ = ends_after_box(p, *args, "dump")
    assert box == {"title": "警告", "text": READ_FAILURE.format(section, key)}
    assert ("finished", "1") not in lines
    assert ("end_of_dump", "") not in lines
    assert not p.host_path(r"C:\prof\none.ini").exists()


def test_a_write_into_a_missing_folder_shows_the_message_and_ends(win64):
    p = win64
    box, lines, _ = ends_after_box(p, "write_ini", "General", "Model", "M", r"C:\nofolder\x.ini", "dump")
    assert box == {"title": "消息", "text": "写入失败"}
    assert ("written", "1") not in lines and ("finished", "1") not in lines
    assert not p.host_path(r"C:\nofolder").exists()


# --------------------------------------------------------------------- Input_REG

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

    lines, dumps = run(p, "set_boxes", "1", "1", "input_reg", "dump")
    assert values(lines, "OS_Bit") == ["64" if arch == "win64" else "32"]
    assert dumps[0] == {"T_logo": "OEMLOGO.BMP", "T_Manufacturer": "联想", "T_Model": "天逸",
                        "T_SupportHours": "全天", "T_SupportPhone": "800", "T_SupportURL": "http://a.cn",
                        "T_Owner": "张三", "T_Organization": "某公司", "T_LogonUI": "BACK.JPG",
                        "Back_Path": "BACK.JPG", "C_CLogonUI": "1", "C_MLogonUI": "1",
                        "preview": "40x30", "preview_is_default": "0"}

    # A drive path is taken as it is and a missing value empties its member;
    # then a drive path to a missing file leaves the preview empty.
    bmp(p.host_path(r"C:\pics\logo.bmp"), (50, 50))
    import_reg(p, {OEM_KEY: {"logo": r"C:\pics\logo.bmp", "Model": None}})
    _, dumps = run(p, "set_boxes", "1", "0", "input_reg", "dump")
    assert (dumps[0]["T_logo"], dumps[0]["preview"], dumps[0]["T_Model"]) == \
        (r"C:\pics\logo.bmp", "50x50", "")
    assert (dumps[0]["C_CLogonUI"], dumps[0]["C_MLogonUI"]) == ("1", "0")

    (p.host_path(r"C:\pics\logo.bmp")).unlink()
    _, dumps = run(p, "input_reg", "dump")
    assert (dumps[0]["T_logo"], dumps[0]["preview"]) == (r"C:\pics\logo.bmp", "none")


# --------------------------------------------------------------------- Input_INI

def test_input_ini_logo_default_damaged_and_hidden(win64):
    p = win64
    p.install(r"C:\Tarvik")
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

    lines, dumps = run(p, "default_logo", r"C:\Tarvik\Tarvik.exe",
                       "input_ini", presets["A"], "dump",
                       "input_ini", presets["B"], "dump",
                       "input_ini", presets["C"], "dump",
                       "input_ini", presets["D"], "dump",
                       "input_ini", r"C:\Tarvik\OEM\Preset\None\OEMINFO.INI", "dump")
    assert values(lines, "default_logo") == ["120x120"]
    a, b, c, d, missing = dumps
    assert a == {"T_logo": "OEMLOGO.BMP", "T_Manufacturer": "联想", "T_Model": "型号A",
                 "T_SupportHours": "9:00-18:00", "T_SupportPhone": "400-100",
                 "T_SupportURL": "http://example.cn", "T_Owner": "张三", "T_Organization": "某公司",
                 "T_LogonUI": "BACK.JPG", "Back_Path": r"C:\Tarvik\OEM\Preset\A\BACK.JPG",
                 "C_CLogonUI": "1", "C_MLogonUI": "0", "preview": "120x120", "preview_is_default": "1"}
    assert (b["preview"], b["preview_is_default"]) == ("64x48", "0")
    # Damaged: the other preset's logo stays, the texts are this preset's.
    assert (c["preview"], c["preview_is_default"], c["T_logo"], c["T_Model"]) == \
        ("64x48", "0", "OEMLOGO.BMP", "型号C")
    # Hidden counts as absent.
    assert (d["preview"], d["preview_is_default"]) == ("120x120", "1")
    assert missing == d


# ------------------------------------------------------------------- bad input

def test_binary_bytes_huge_lines_and_long_paths_give_a_clear_outcome(win64):
    p = win64
    root = p.host_path(r"C:\bad")
    ini(p, r"C:\bad\bin.ini", b"\x00\x01garbage\x80\xff\r\n[General]\r\n\x00\x02\xff=\x7f\r\n"
        b"Model=\x01\x02ok\x1b\r\nJunk=\x81\r\n")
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

    lines, dumps = run(p, "read_ini", "General", "Model", "50", r"C:\bad\bin.ini",
                       "read_ini", "General", "Junk", "50", r"C:\bad\bin.ini",
                       "read_ini", "General", "Model", "50", r"C:\bad\huge.ini",
                       "input_ini", near_file, "dump", timeout=120)
    reads = values(lines, "read")
    assert reads[0] == "\x01\x02ok\x1b"
    # A lone lead byte is no character: the service gives its default character.
    assert reads[1] == "?"
    assert reads[2] == "x" * 49
    assert dumps[0]["T_Model"] == "天逸 510"
    assert dumps[0]["Back_Path"] == near + r"\BACK.JPG"

    # The existence test sees the file beyond MAX_PATH, the ANSI service cannot
    # read it; a file taken for UTF-16 has no such key. Both end after the message.
    for args, key in [(["input_ini", far_file], "Manufacturer"),
                      (["read_ini", "General", "Model", "50", r"C:\bad\bom.ini"], "Model")]:
        box, lines, _ = ends_after_box(p, *args, "dump")
        assert box == {"title": "警告", "text": READ_FAILURE.format("General", key)}
        assert ("end_of_dump", "") not in lines
    assert snapshot(root) == before
