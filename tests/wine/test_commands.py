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


def jpeg_of_size(size):
    buffer = io.BytesIO()
    Image.new("RGB", (64, 48), (20, 90, 160)).save(buffer, "JPEG")
    data = buffer.getvalue()
    assert len(data) <= size
    return data + b"\0" * (size - len(data))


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


def test_logon_picker_refuses_more_than_256_kb_and_asks_again(win64):
    pics = win64.host_path(r"C:\pics")
    pics.mkdir()
    (pics / "big.jpg").write_bytes(jpeg_of_size(262145))
    (pics / "Back.jpg").write_bytes(jpeg_of_size(262144))
    window, proc = launch(win64)
    assert window.wait_ready(30000)

    def logon_state():
        c = window.dump()["by_id"]
        return [c[ID["T_LogonUI"]]["text"], c[ID["C_CLogonUI"]]["check"], c[ID["C_MLogonUI"]]["check"]]

    before = logon_state()
    window.press("T_LogonUI")
    dialog = win64.dialog("--type", r"C:\pics\big.jpg", "--ok")
    assert dialog["title"] == "选择图片文件"
    box = win64.messagebox(30000)
    assert box == {"title": "Tarvik", "text": "文件大于256KB将不能正常显示！"}
    # The dialog comes again; cancelling it leaves everything as it was.
    win64.dialog("--cancel")
    time.sleep(1)
    assert logon_state() == before

    window.press("T_LogonUI")
    win64.dialog("--type", r"C:\pics\Back.jpg", "--ok")
    window.until(lambda d: d["by_id"][ID["T_LogonUI"]]["text"] == "Back.jpg", what="the picked picture")
    assert window.control("C_CLogonUI")["check"] == 1
    assert window.control("C_MLogonUI")["check"] == 0
