"""Links in the window, driven like a user: a preset folder that is a link to a
folder only administrators may read is refused as a whole, so Save puts nothing
of it where everyone can read it; a picture the administrator picks in a file
dialog is used even when it has several names, as Windows' own wallpapers have.

Under Wine a Unix symbolic link to a folder stands for the junction an ordinary
user can make on Windows (it carries the reparse attribute to path queries)."""

from __future__ import annotations

import io
import os

import pytest
from PIL import Image

import winehost
from window_ui import ID, dialog, launch

OEM_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\OEMInformation"
LINK_REFUSED_TEXT = "文件或文件夹是链接（符号链接、目录联接或硬链接），拒绝使用"


def jpeg(colour) -> bytes:
    out = io.BytesIO()
    Image.new("RGB", (64, 48), colour).save(out, "JPEG")
    return out.getvalue()


def field(data, name):
    return data["by_id"][ID[name]]


@pytest.fixture(scope="module")
def app():
    with winehost.prefix("win64", "win7", display=True) as p:
        p.install(r"C:\Tarvik")
        secret = p.host_path(r"C:\Secret")
        secret.mkdir()
        (secret / "OEMINFO.INI").write_bytes(
            "[General]\r\nManufacturer=机密\r\nModel=S\r\nSupportHours=\r\nSupportPhone=\r\n"
            "SupportURL=\r\nOwner=\r\nOrganization=\r\nChangeBack=1\r\nOEMBackground=1\r\n".encode("cp936"))
        (secret / "BACK.JPG").write_bytes(jpeg((250, 0, 0)))
        presets = p.host_path(r"C:\Tarvik\OEM\Preset")
        presets.mkdir(parents=True)
        (presets / "LINKED").symlink_to(secret, target_is_directory=True)
        (p.system32 / "oobe").mkdir(exist_ok=True)
        p.reg_add_key(OEM_KEY)
        p.reg_add_key(r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Authentication\LogonUI\Background")
        window, proc = launch(p)
        assert window.wait_ready(30000)
        yield p, window, proc


def background(p):
    return p.system32 / "oobe" / "INFO" / "backgrounds" / "backgroundDefault.JPG"


def save(p, window):
    window.press("Command4")
    box = p.messagebox()
    assert box == {"title": "Tarvik", "text": "OEM保存成功！"}, (box, p.messagebox(2000))


def test_a_linked_preset_folder_is_refused_and_nothing_of_it_leaks(app):
    p, window, _ = app
    assert field(window.dump(), "Combo1")["items"][1:] == ["LINKED"]
    window.select("Combo1", 1)
    refusal = p.messagebox(10000)
    data = window.dump()

    # Save with a custom logon picture asked for: the administrator's stays where it is.
    if field(data, "C_CLogonUI")["check"] == 0:
        window.press("C_CLogonUI")
        data = window.until(lambda d: field(d, "C_CLogonUI")["check"] == 1, what="the box ticked")
    assert field(data, "C_MLogonUI")["check"] == 0
    save(p, window)
    secret = p.host_path(r"C:\Secret\BACK.JPG").read_bytes()
    assert not background(p).exists() or background(p).read_bytes() != secret
    assert p.reg_query(OEM_KEY, "Manufacturer") != ("REG_SZ", "机密")
    assert refusal == {"title": "Tarvik", "text": LINK_REFUSED_TEXT}


def test_a_picked_picture_with_several_names_is_used(app):
    p, window, _ = app
    # As Windows keeps its wallpapers: a hard link into another folder.
    store = p.host_path(r"C:\Windows\WinSxS")
    store.mkdir(parents=True, exist_ok=True)
    (store / "img1.jpg").write_bytes(jpeg((0, 90, 250)))
    walls = p.host_path(r"C:\Windows\Web\Wallpaper")
    walls.mkdir(parents=True, exist_ok=True)
    os.link(store / "img1.jpg", walls / "img1.jpg")
    assert (walls / "img1.jpg").stat().st_nlink == 2

    window.press("T_LogonUI")
    dialog(p, "--type", r"C:\Windows\Web\Wallpaper\img1.jpg", "--ok")
    data = window.until(lambda d: field(d, "T_LogonUI")["text"] == "img1.jpg", what="the picked picture")
    if field(data, "C_CLogonUI")["check"] == 0:
        window.press("C_CLogonUI")
        data = window.until(lambda d: field(d, "C_CLogonUI")["check"] == 1, what="the box ticked")
    assert field(data, "C_MLogonUI")["check"] == 0
    save(p, window)
    assert background(p).read_bytes() == (walls / "img1.jpg").read_bytes()
