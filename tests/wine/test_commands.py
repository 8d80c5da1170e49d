"""The main window's commands against the real services: the icon made from the
program's icon resource, Help's Notepad, and the two pickers with the real dialog."""

import io
import json
import subprocess
import time

import pytest

import winehost
from window_ui import ID, launch

from PIL import Image


def test_icon_is_the_16_pixel_image_of_resource_103_and_no_file_is_written(win64):
    temp = win64.host_path(r"C:\icontemp")
    temp.mkdir()
    run = win64.wine(str(winehost.BUILD / "tarvik_wine_tests.exe"), "--gtest_filter=CommandsIcon.*",
                     env={"TEMP": r"C:\icontemp", "TMP": r"C:\icontemp"}, timeout=120)
    out = run.stdout.decode("utf-8", "replace")
    assert run.returncode == 0 and "[  PASSED  ] 1 test" in out, out
    assert list(temp.iterdir()) == []


@pytest.mark.parametrize("notepad", [r"c:\windows\notepad.exe", r"c:\windows\system32\notepad.exe"])
def test_help_opens_the_help_text_in_the_systems_own_notepad(win64, notepad):
    """The Windows folder's Notepad, or System32's where the Windows folder has none
    (as in a Windows PE)."""
    if "system32" in notepad:
        win64.host_path(r"C:\windows\notepad.exe").unlink()
    folder = win64.install(r"C:\My Tools")
    (folder / "Help.TXT").write_text("帮助\r\n", encoding="gbk")
    # A NOTEPAD.EXE beside the program must not be the one that runs.
    (folder / "NOTEPAD.EXE").write_bytes((winehost.BUILD / "planted.exe").read_bytes())
    window, proc = launch(win64, folder=r"C:\My Tools")
    assert window.wait_ready(30000)
    window.press("Command2")

    # Its caption names the file once the file is loaded.
    code, out = window.driver("top-window", 30000, "Notepad", "Help", timeout=90)
    assert code == 0, out
    found = json.loads(out)
    # Asked for System32's, Wine starts its 32-bit builtin for the 32-bit program.
    assert found["image"].lower() in (notepad, notepad.replace("system32", "syswow64"))
    assert found["title"].startswith("Help.TXT"), found
    assert not (folder / "STARTED.TXT").exists()


def test_logo_picker_takes_a_picture_and_reports_a_file_that_is_none(win64):
    pics = win64.host_path(r"C:\pics")
    pics.mkdir()
    Image.new("RGB", (40, 30), (200, 30, 30)).save(pics / "Logo.bmp")
    (pics / "notes.jpg").write_text("not a picture")
    window, proc = launch(win64)
    assert window.wait_ready(30000)

    window.press("T_logo")
    dialog = win64.dialog("--type", r"C:\pics\Logo.bmp", "--ok")
    assert dialog["title"] == "选择图片文件"
    window.until(lambda d: d["by_id"][ID["T_logo"]]["text"] == "Logo.bmp", what="the picked logo")

    window.press("T_logo")
    win64.dialog("--type", r"C:\pics\notes.jpg", "--ok")
    box = win64.messagebox(30000)
    assert box is not None, "no message for a file that is no picture"
    assert box["title"] == "Tarvik"
    assert box["text"].strip(), box
    time.sleep(1)
    assert window.control("T_logo")["text"] == "Logo.bmp"

    window.press("T_logo")
    win64.dialog("--cancel")
    time.sleep(1)
    assert window.control("T_logo")["text"] == "Logo.bmp"


def photo(size, pad_to=0):
    """A JPEG of smooth shapes (which any encoder fits in 256 KB at the screen's
    size), padded with a comment segment to pad_to bytes, as cameras' files carry
    large metadata."""
    w, h = size
    image = Image.new("RGB", size)
    image.putdata([((x * 255) // w, (y * 255) // h, 128) for y in range(h) for x in range(w)])
    out = io.BytesIO()
    image.save(out, "JPEG", quality=95)
    data = out.getvalue()
    chunks, left = [], pad_to - len(data)
    while left >= 4:
        n = min(left - 4, 65533)
        chunks.append(b"\xff\xfe" + (n + 2).to_bytes(2, "big") + b"c" * n)
        left -= n + 4
    data = data[:2] + b"".join(chunks) + data[2:]
    return data


def test_logon_picker_takes_a_large_jpeg_and_a_png_and_save_fits_them(win64):
    """What the unattended run fits, the window takes: a 3 MB JPEG and a PNG are
    taken with a one-line notice (no refusal, no second dialog) and written by Save
    as a JPEG within the Windows 7 logon screen's 256 KB."""
    pics = win64.host_path(r"C:\pics")
    pics.mkdir()
    (pics / "camera.jpg").write_bytes(photo((1600, 1200), 3 * 1024 * 1024))
    assert len((pics / "camera.jpg").read_bytes()) >= 3 * 1024 * 1024 - 3
    Image.open(io.BytesIO(photo((800, 600)))).save(pics / "Back.png")
    (win64.system32 / "oobe").mkdir(exist_ok=True)
    win64.reg_add_key(r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\OEMInformation")
    win64.reg_add_key(r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Authentication\LogonUI\Background")
    window, proc = launch(win64)
    assert window.wait_ready(30000)
    written = win64.system32 / "oobe" / "INFO" / "backgrounds" / "backgroundDefault.JPG"

    # The PNG through the second entry of the file types, which lists every kind read.
    for name, kind in (("camera.jpg", "1"), ("Back.png", "2")):
        window.press("T_LogonUI")
        picked = win64.dialog("--filter", kind, "--type", rf"C:\pics\{name}", "--ok")
        assert picked["title"] == "选择图片文件" and picked["filter"] == kind
        box = win64.messagebox(30000)
        assert box == {"title": "Tarvik", "text": "此图片将在保存时转成小于256,000字节的JPG。"}, box
        window.until(lambda d: d["by_id"][ID["T_LogonUI"]]["text"] == name, what="the picked picture")
        assert window.control("C_CLogonUI")["check"] == 1
        window.press("Command4")
        assert win64.messagebox(30000) == {"title": "Tarvik", "text": "OEM保存成功！"}
        data = written.read_bytes()
        assert len(data) <= 256 * 1024, len(data)
        with Image.open(io.BytesIO(data)) as fitted:
            assert fitted.format == "JPEG" and fitted.width <= 1024
            # Its colours run as the source's: dark top-left, red to the right.
            rgb = fitted.convert("RGB")
            assert max(rgb.getpixel((4, 4))[:2]) < 60 and rgb.getpixel((fitted.width - 5, 4))[0] > 190
        assert win64.reg_query(r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Authentication\LogonUI"
                               r"\Background", "OEMBackground") == ("REG_DWORD", "0x1")
    window.close()
    assert proc.wait(30) == 0

