"""Message boxes are modal to the main window, driven with real clicks under Wine:
the box is owned by the window, a click on the window under it runs nothing, and
after the profile-read message nothing is written and the program ends once the
box is answered."""

from __future__ import annotations

import time

import winehost
from unattended_helpers import OEM_KEY, OLD, reg_values, seed_system, write_ini
from window_ui import launch

BROKEN = "坏方案"
BROKEN_VALUES = {"Manufacturer": "坏厂商", "Model": "坏型号", "SupportHours": "坏时间",
                 "SupportPhone": "坏电话", "SupportURL": "http://bad.example", "Owner": "坏用户"}


def start(p):
    seed_system(p)
    folder = p.install(r"C:\Tarvik")
    preset = folder / "OEM" / "Preset" / BROKEN
    preset.mkdir(parents=True)
    write_ini(preset / "OEMINFO.INI", BROKEN_VALUES)  # without Organization and the rest
    window, proc = launch(p)
    assert window.wait_ready(30000)
    return window, proc


def click_under_the_box(p, window, name: str) -> dict:
    """A real mouse click on a control of the window while a box is open; gives the
    box as it stands a moment later."""
    window.click(name)
    time.sleep(1.5)
    box = p.messagebox(5000, leave=True)
    assert box, "the box went away"
    return box


def test_a_click_under_a_box_runs_nothing():
    with winehost.prefix("win64", "win7", display=True) as p:
        window, proc = start(p)
        try:
            window.press("Command3")  # Backup, which answers with a box
            box = p.messagebox(20000, leave=True)
            assert box["text"] == "OEM备份成功！" and box["owner"] == "Tarvik", box
            # Someone else changes the system meanwhile; a Save would overwrite it.
            p.reg("add", OEM_KEY, "/v", "Model", "/d", "外部值", "/f", "/reg:64")

            for name in ("Command4", "Command3", "C_BACKUP"):
                box = click_under_the_box(p, window, name)
                assert box["boxes"] == "1" and box["text"] == "OEM备份成功！", (name, box)
            assert reg_values(p)["Model"] == "外部值"
            assert p.messagebox(5000)["text"] == "OEM备份成功！"
            assert proc.poll() is None
        finally:
            proc.kill()


def test_after_the_profile_read_message_nothing_is_written_and_the_program_ends():
    with winehost.prefix("win64", "win7", display=True) as p:
        window, proc = start(p)
        try:
            window.select("Combo1", 1)
            box = p.messagebox(20000, leave=True)
            assert box["title"] == "警告" and box["text"].startswith("分析配置文件时错误！"), box
            assert box["owner"] == "Tarvik", box
            box = click_under_the_box(p, window, "Command4")  # Save
            assert box["boxes"] == "1" and box["title"] == "警告", box
            assert reg_values(p) == OLD
            p.messagebox(5000)
            assert proc.wait(30) == 1004 & 0xFF
        finally:
            if proc.poll() is None:
                proc.kill()
        assert reg_values(p) == OLD
