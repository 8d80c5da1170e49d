"""Tarvik driven like a user under Wine: the catalogue, Save, Backup, the backup
view, typing, the pickers through the real common dialog, and Exit. Effects are
read back with the system's own tools (reg query, the files in the prefix)."""

from __future__ import annotations

import io
import time

import pytest
from PIL import Image

import winehost
from test_window import placed
from window_ui import ID, dialog, launch

PRESET = "塔维克标准"
VALUES = {
    "Manufacturer": "塔维克电脑", "Model": "TK-2000", "SupportHours": "9:00-18:00",
    "SupportPhone": "400-800-1234", "SupportURL": "http://tarvik.example.cn",
    "Owner": "张三", "Organization": "塔维克科技",
}
OEM_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\OEMInformation"
NT_KEY = r"HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion"
LOGO_COLOUR = (200, 30, 40)
MY_OEM = "--------------我的OEM----------------"


def picture_bytes(size, colour, fmt):
    out = io.BytesIO()
    Image.new("RGB", size, colour).save(out, fmt)
    return out.getvalue()


def write_preset(p: winehost.Prefix) -> None:
    folder = p.host_path(r"C:\Tarvik") / "OEM" / "Preset" / PRESET
    folder.mkdir(parents=True)
    lines = ["[General]"] + [f"{k}={v}" for k, v in VALUES.items()] + ["ChangeBack=1", "OEMBackground=1"]
    (folder / "OEMINFO.INI").write_bytes(("\r\n".join(lines) + "\r\n").encode("cp936"))
    (folder / "OEMLOGO.BMP").write_bytes(picture_bytes((120, 120), LOGO_COLOUR, "BMP"))
    (folder / "BACK.JPG").write_bytes(picture_bytes((64, 48), (10, 120, 200), "JPEG"))


def field(data, name):
    return data["by_id"][ID[name]]


def shown_colour(window, name):
    """The colour at the centre of a control's designed place, from a screenshot of
    the display (the window paints the picture boxes itself)."""
    data = window.dump()
    x, y, w, h = placed(name, data["window"]["dpi"])
    ox, oy = data["window"]["client_origin"]
    shot = window.screenshot("flow-probe")
    with Image.open(shot) as image:
        return image.convert("RGB").getpixel((ox + x + w // 2, oy + y + h // 2))


@pytest.fixture(scope="module")
def app():
    with winehost.prefix("win64", "win7", display=True) as p:
        p.install(r"C:\Tarvik")
        write_preset(p)
        # Windows 7 ships this folder; Wine does not, and Save never makes it.
        (p.system32 / "oobe").mkdir(exist_ok=True)
        # Apply writes into existing keys only, as Windows 7 has them.
        p.reg_add_key(OEM_KEY)
        p.reg_add_key(r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Authentication\LogonUI\Background")
        window, proc = launch(p)
        assert window.wait_ready(30000)
        yield p, window, proc


def test_picking_a_preset_loads_it(app):
    p, window, _ = app
    data = window.dump()
    assert field(data, "Combo1")["items"] == [MY_OEM, PRESET]
    window.select("Combo1", 1)
    data = window.until(lambda d: field(d, "T_Manufacturer")["text"] == VALUES["Manufacturer"],
                        what="the preset's fields")
    for key, value in VALUES.items():
        assert field(data, "T_" + key)["text"] == value, key
    assert field(data, "T_logo")["text"] == "OEMLOGO.BMP"
    assert field(data, "C_CLogonUI")["check"] == 1 and field(data, "C_MLogonUI")["check"] == 0
    assert shown_colour(window, "P_LOGO(0)") == LOGO_COLOUR
    window.screenshot("win7-preset-loaded")


def test_typing_then_save_writes_the_system(app):
    p, window, _ = app
    window.set_text("T_Model", "TK-3000 型")
    window.press("Command4")
    box = p.messagebox()
    assert box, "no message after Save"
    if box["text"] == "OEM保存失败！":
        pytest.fail(f"Save failed: {p.messagebox()}")
    assert box == {"title": "Tarvik", "text": "OEM保存成功！"}
    assert p.reg_query(OEM_KEY, "Manufacturer") == ("REG_SZ", VALUES["Manufacturer"])
    assert p.reg_query(OEM_KEY, "Model") == ("REG_SZ", "TK-3000 型")
    assert p.reg_query(OEM_KEY, "logo") == ("REG_SZ", "OEMLOGO.BMP")
    assert p.reg_query(NT_KEY, "RegisteredOwner") == ("REG_SZ", VALUES["Owner"])
    with Image.open(p.system32 / "OEMLOGO.BMP") as logo:
        assert logo.format == "BMP" and logo.size == (120, 120)
        assert logo.convert("RGB").getpixel((60, 60)) == LOGO_COLOUR
    background = p.system32 / "oobe" / "INFO" / "backgrounds" / "backgroundDefault.JPG"
    preset = p.host_path(r"C:\Tarvik") / "OEM" / "Preset" / PRESET / "BACK.JPG"
    assert background.read_bytes() == preset.read_bytes()


def test_backup_lists_the_backups_with_the_newest_selected(app):
    p, window, _ = app
    window.press("Command3")
    box = p.messagebox()
    assert box and box["text"] == "OEM备份成功！"
    data = window.until(lambda d: field(d, "C_BACKUP")["check"] == 1 and len(field(d, "Combo1")["items"]) == 2,
                        what="the backup list")
    combo = field(data, "Combo1")
    stamps = [f.name for f in (p.host_path(r"C:\Tarvik") / "OEM" / "Backup").iterdir()]
    assert combo["items"] == [MY_OEM] + sorted(stamps) and combo["selected"] == 1
    # The backup holds what Save wrote, and loading it shows that again.
    assert field(data, "T_Model")["text"] == "TK-3000 型"


def test_the_backup_view_check_box_switches_the_list(app):
    p, window, _ = app
    window.click("C_BACKUP")  # a real mouse click
    data = window.until(lambda d: field(d, "C_BACKUP")["check"] == 0, what="the box cleared")
    assert field(data, "Combo1")["items"] == [MY_OEM, PRESET]
    window.press("C_BACKUP")
    data = window.until(lambda d: field(d, "C_BACKUP")["check"] == 1, what="the box ticked")
    assert len(field(data, "Combo1")["items"]) == 2 and field(data, "Combo1")["items"][1] != PRESET


@pytest.fixture(scope="module")
def pictures(app):
    p = app[0]
    folder = p.host_path(r"C:\pics")
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "green.bmp").write_bytes(picture_bytes((120, 120), (20, 160, 60), "BMP"))
    (folder / "notes.jpg").write_text("not a picture at all\r\n")
    (folder / "big.jpg").write_bytes(b"\xff\xd8" + b"\0" * (256 * 1024 - 1))   # 256 KB + 1
    (folder / "exact.jpg").write_bytes(b"\xff\xd8" + b"\0" * (255_999 - 2))  # the most Windows 7 is sure to show
    return folder


def test_logo_picker_cancel_changes_nothing_and_ok_takes_the_picture(app, pictures):
    p, window, _ = app
    before = window.dump()
    colour = shown_colour(window, "P_LOGO(0)")
    window.press("T_logo")
    assert dialog(p, "--cancel")["title"] == "选择图片文件"
    time.sleep(0.5)
    assert field(window.dump(), "T_logo")["text"] == field(before, "T_logo")["text"]
    assert shown_colour(window, "P_LOGO(0)") == colour

    window.press("T_logo")
    assert dialog(p, "--type", r"C:\pics\green.bmp", "--ok")["closed"] == "1"
    window.until(lambda d: field(d, "T_logo")["text"] == "green.bmp", what="the picked logo")
    assert shown_colour(window, "P_LOGO(0)") == (20, 160, 60)


def test_logo_picker_reports_a_file_that_is_no_picture(app, pictures):
    p, window, _ = app
    window.press("T_logo")
    dialog(p, "--type", r"C:\pics\notes.jpg", "--ok")
    box = p.messagebox()
    assert box and box["title"] == "Tarvik" and box["text"].strip()
    assert "OEM" not in box["text"]
    assert field(window.dump(), "T_logo")["text"] == "green.bmp"
    assert shown_colour(window, "P_LOGO(0)") == (20, 160, 60)


def test_logon_picker_takes_more_than_256_kb_with_a_notice(app, pictures):
    p, window, _ = app
    window.press("C_CLogonUI")  # clear "修改界面" so the picker's effect shows
    window.until(lambda d: field(d, "C_CLogonUI")["check"] == 0, what="the box cleared")
    window.press("T_LogonUI")
    assert dialog(p, "--type", r"C:\pics\big.jpg", "--ok")["title"] == "选择图片文件"
    assert p.messagebox() == {"title": "Tarvik", "text": "此图片将在保存时转成小于256,000字节的JPG。"}
    data = window.until(lambda d: field(d, "T_LogonUI")["text"] == "big.jpg", what="the picked picture")
    assert field(data, "C_CLogonUI")["check"] == 1
    # No second dialog: the picker has closed.
    assert p.wine(p.tool("dialog_driver"), "--timeout", "1000", "--cancel").returncode == 1

    window.press("T_LogonUI")
    dialog(p, "--type", r"C:\pics\exact.jpg", "--ok")
    window.until(lambda d: field(d, "T_LogonUI")["text"] == "exact.jpg", what="the picked picture")
    assert p.messagebox(1500) is None


def test_exit_ends_the_process(app):
    p, window, proc = app
    window.click("Command1")
    assert proc.wait(30) == 0
