"""The window at the display scales users run (LogPixels 96 to 192) and under a
dark scheme of system colours: the layout in pixels of that DPI, each label's text
where the design puts it, and the logo preview exactly the 120 x 120 bitmap that
Save writes, scaled with the window. Screenshots go to the artifacts folder."""

import io
import json
import subprocess
import time

import pytest
from PIL import Image

from test_ui_flows import OEM_KEY, PRESET, write_preset
from test_window import check_labels, check_layout, placed
import winehost
from window_ui import ID, launch, run_tool

# A 240 x 240 logo: its top-left 120 x 120, which Windows shows, in four blocks;
# the rest blue, which no preview may show.
BLOCKS = [(200, 30, 40), (30, 160, 60), (230, 200, 20), (120, 40, 160)]
BLUE = (0, 0, 255)
LOGON = "Win7登录界面：建议使用分辨率为：{}*{}[您的屏幕分辨率]的图片。"
# A dark scheme, as the registry holds the system colours (Wine reads them at start).
DARK = {"Window": "0 0 0", "WindowText": "255 255 255", "ButtonFace": "0 0 0", "ButtonText": "255 255 255",
        "GrayText": "0 255 0", "WindowFrame": "255 255 255", "ButtonShadow": "255 255 255",
        "ButtonHilight": "255 255 255", "ButtonLight": "0 0 0", "ButtonDkShadow": "255 255 255",
        "Hilight": "0 255 255", "HilightText": "0 0 0"}


def big_logo() -> bytes:
    image = Image.new("RGB", (240, 240), BLUE)
    for i, colour in enumerate(BLOCKS):
        x, y = (i % 2) * 60, (i // 2) * 60
        image.paste(colour, (x, y, x + 60, y + 60))
    out = io.BytesIO()
    image.save(out, "BMP")
    return out.getvalue()


def reader(p, *args):
    code, out = run_tool(p, p.tool("accreader"), *args)
    assert code == 0, out
    return json.loads(out)


def prepare(p, dpi, colours=None):
    desktop = ['"LogPixels"=dword:%08x' % dpi]
    sections = {r"HKEY_CURRENT_USER\Control Panel\Desktop": desktop,
                r"HKEY_CURRENT_CONFIG\Software\Fonts": desktop}
    if colours:
        sections[r"HKEY_CURRENT_USER\Control Panel\Colors"] = [f'"{k}"="{v}"' for k, v in colours.items()]
    if colours:
        # A high-contrast theme as Windows records it, and asked for through the
        # system too (Wine 8 honours neither: only the colours).
        sections[r"HKEY_CURRENT_USER\Control Panel\Accessibility\HighContrast"] = ['"Flags"="127"']
    p.reg_import(sections)
    if colours:
        reader(p, "contrast", "1")
    write_preset(p)
    folder = p.host_path(r"C:\Tarvik") / "OEM" / "Preset" / PRESET
    (folder / "OEMLOGO.BMP").write_bytes(big_logo())
    (p.system32 / "oobe").mkdir(exist_ok=True)
    p.reg_add_key(OEM_KEY)
    p.reg_add_key(r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Authentication\LogonUI\Background")


def preview_against_written(shot, data, p, dpi):
    """The preview's pixels on the screen against the bitmap Save wrote: equal at 96
    dpi; scaled, each block its colour inside and nothing of the rest anywhere."""
    ox, oy = data["window"]["client_origin"]
    x, y, _, _ = placed("P_LOGO(0)", data["window"]["dpi"])
    size = (120 * dpi + 48) // 96
    seen = shot.crop((ox + x, oy + y, ox + x + size, oy + y + size))
    with Image.open(p.system32 / "OEMLOGO.BMP") as written:
        assert written.size == (120, 120)
        written = written.convert("RGB")
        if dpi == 96:
            assert list(seen.getdata()) == list(written.getdata())
            return
        for i, colour in enumerate(BLOCKS):
            assert written.getpixel(((i % 2) * 60 + 30, (i // 2) * 60 + 30)) == colour
    half, inset = size // 2, 3
    wrong = []
    for i, colour in enumerate(BLOCKS):
        bx, by = (i % 2) * half, (i // 2) * half
        for px_ in range(bx + inset, bx + half - inset, 2):
            for py in range(by + inset, by + half - inset, 2):
                got = seen.getpixel((px_, py))
                if max(abs(a - b) for a, b in zip(got, colour)) > 8:
                    wrong.append(((px_, py), got, colour))
    assert not wrong[:5], f"{len(wrong)} pixels off their block: {wrong[:5]}"
    blue = [xy for xy in ((i, j) for i in range(size) for j in range(size))
            if seen.getpixel(xy)[2] > 200 and max(seen.getpixel(xy)[:2]) < 60]
    assert not blue, f"the preview shows {len(blue)} pixels of the logo beyond 120 x 120"


# Screens that hold the window whole at each scale, as the users of those scales have.
@pytest.mark.parametrize("dpi,scheme,screen", [(96, None, (1024, 768)), (120, None, (1024, 768)),
                                               (144, None, (1280, 1024)), (192, None, (1920, 1080)),
                                               (288, None, (2560, 1440)), (96, "dark", (1024, 768))])
def test_window_at_display_scale(make_prefix, dpi, scheme, screen):
    p = make_prefix("win64", "win7", width=screen[0], height=screen[1])
    prepare(p, dpi, DARK if scheme else None)
    window, proc = launch(p)
    name = f"scale-{dpi}" + (f"-{scheme}" if scheme else "")
    assert window.wait_ready(30000)
    data = window.dump()
    assert data["window"]["dpi"] == [dpi, dpi]
    # The manifest's awareness as the system took it: per monitor (Wine answers
    # another process's GetDpiForWindow with 96 whatever the scale, so not that).
    assert reader(p, "dpi")["awareness"] == 2
    check_layout(data)
    # Each label's text in its colour at its place: the system's text colour, the OS
    # line blue unless a high-contrast theme is on (which Wine 8 never reports:
    # it drops SPI_SETHIGHCONTRAST and the registry's flag, asked for below).
    contrast = bool(reader(p, "contrast")["flags"] & 1)
    check_labels(window, data, {"L_OS": "Microsoft Windows 7 64bit [6.1]", "L_LogonUI": LOGON.format(*screen)},
                 os_colour="text" if contrast else "0x0000FF")
    window.screenshot(f"{name}-ready")
    # The small icon at the DPI's size (16 pixels at 96 dpi).
    icons = subprocess.run(["xprop", "-display", p.display.name, "-name", "Tarvik 2.0.17", "_NET_WM_ICON"],
                           capture_output=True, text=True).stdout
    size = (16 * dpi + 48) // 96
    assert f"Icon ({size} x {size})" in icons, icons[:300]

    window.select("Combo1", 1)
    window.until(lambda d: d["by_id"][ID["T_logo"]]["text"] == "OEMLOGO.BMP", what="the preset's logo")
    window.press("Command4")
    box = p.messagebox()
    assert box and box["text"] == "OEM保存成功！", box
    # The box is gone before the window under it is painted again: the screen is
    # looked at until it shows the preview, and judged as it is at the end.
    deadline = time.time() + 10
    while True:
        shot = Image.open(window.screenshot(f"{name}-preset")).convert("RGB")
        try:
            preview_against_written(shot, data, p, dpi)
            break
        except AssertionError:
            if time.time() > deadline:
                raise
            time.sleep(0.2)
    if scheme:
        # The editing frame's ground follows the scheme; the logo box's designed
        # white stays unless the theme is a high-contrast one.
        ox, oy = data["window"]["client_origin"]
        fx, fy, _, _ = placed("F_Tarvik", data["window"]["dpi"])
        assert shot.getpixel((ox + fx + 4, oy + fy + 4)) == (0, 0, 0)
        bx, by, _, _ = placed("P_OEM", data["window"]["dpi"])
        assert shot.getpixel((ox + bx + 3, oy + by + 3)) == ((0, 0, 0) if contrast else (255, 255, 255))
    window.close()
    assert proc.wait(30) == 0


def test_a_move_to_a_monitor_of_another_scale(win64):
    """WM_DPICHANGED as Windows sends it to a per-monitor aware window (Wine never
    does: it has one DPI), handled by the real window in the Windows test program."""
    run = win64.wine(str(winehost.BUILD / "tarvik_wine_tests.exe"), "--gtest_filter=WindowDpi.*", timeout=120)
    out = run.stdout.decode("utf-8", "replace")
    assert run.returncode == 0 and "[  PASSED  ] 1 test" in out, out
