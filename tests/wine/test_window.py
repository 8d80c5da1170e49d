"""The real main window under Wine, read back by the UI driver from another process:
geometry, captions, styles, tab order, the splash and its end, the icon."""

import subprocess

import pytest
from PIL import Image

from window_ui import ID, launch, px

# The designed controls: container, left, top, width, height (twips), caption.
# F_logo and P_LOGO(0) are where the start sequence moves them.
DESIGN = {
    "F_logo": (None, 120, 120, 6735, 6015, ""),
    "Image1": ("F_logo", 0, 0, 6750, 6075, ""),
    "F_Tarvik": (None, 120, 120, 6735, 6015, ""),
    "Label2": ("F_Tarvik", 120, 600, 1215, 255, "预设方案："),
    "C_BACKUP": ("F_Tarvik", 1920, 585, 1335, 255, "查看备份(&E)"),
    "Combo1": ("F_Tarvik", 120, 840, 3135, 300, None),
    "P_OEM": ("F_Tarvik", 240, 1320, 2895, 2775, ""),
    "P_LOGO(1)": ("P_OEM", 1080, 960, 1800, 1800, ""),
    "P_LOGO(0)": ("P_OEM", 547.5, 487.5, 1800, 1800, ""),
    "L_logo": ("F_Tarvik", 3480, 600, 1095, 255, "商标："),
    "T_logo": ("F_Tarvik", 3480, 840, 3135, 270, None),
    "L_Manufacturer": ("F_Tarvik", 3480, 1200, 1095, 255, "制造商："),
    "T_Manufacturer": ("F_Tarvik", 3480, 1440, 3135, 270, None),
    "L_Model": ("F_Tarvik", 3480, 1800, 1095, 255, "型号："),
    "T_Model": ("F_Tarvik", 3480, 2040, 3135, 270, None),
    "L_SupportHours": ("F_Tarvik", 3480, 2400, 1095, 255, "服务时间："),
    "T_SupportHours": ("F_Tarvik", 3480, 2640, 3135, 270, None),
    "L_SupportPhone": ("F_Tarvik", 3480, 3000, 1335, 255, "服务电话："),
    "T_SupportPhone": ("F_Tarvik", 3480, 3240, 3135, 270, None),
    "L_SupportURL": ("F_Tarvik", 3480, 3600, 1095, 255, "支持链接："),
    "T_SupportURL": ("F_Tarvik", 3480, 3840, 3135, 270, None),
    "L_Owner": ("F_Tarvik", 120, 4200, 1095, 255, "注册单位："),
    "T_Organization": ("F_Tarvik", 120, 4440, 3135, 270, None),
    "L_Organization": ("F_Tarvik", 3480, 4200, 1095, 255, "注册用户："),
    "T_Owner": ("F_Tarvik", 3480, 4440, 3135, 270, None),
    "L_LogonUI": ("F_Tarvik", 120, 4800, 6495, 255, None),
    "L_OS": ("F_Tarvik", 120, 240, 6495, 255, None),
    "T_LogonUI": ("F_Tarvik", 120, 5040, 4095, 270, None),
    "C_CLogonUI": ("F_Tarvik", 4320, 5040, 1095, 255, "修改界面"),
    "C_MLogonUI": ("F_Tarvik", 5520, 5040, 1095, 255, "恢复默认"),
    "Command1": ("F_Tarvik", 120, 5400, 1455, 495, "退出程序(&Q)"),
    "Command2": ("F_Tarvik", 1800, 5400, 1455, 495, "帮助支持(&H)"),
    "Command3": ("F_Tarvik", 3480, 5400, 1455, 495, "备份OEM(&B)"),
    "Command4": ("F_Tarvik", 5160, 5400, 1455, 495, "保存OEM(&S)"),
}
# Child windows for the controls that take input, the labels and the logo box; the
# window paints the frames and the splash itself, the logo box the logo.
LABELS = [n for n in DESIGN if n.startswith("L") or n == "Label2"]
WINDOWED = [n for n in DESIGN if n.startswith(("T_", "C_", "Command")) or n == "Combo1"] + LABELS + ["P_OEM"]
CLASSES = {"T": "Edit", "C": "Button", "L": "Static", "P": "Static"}
# The Z order: as a reader meets them, each label just before the input it heads.
Z_ORDER = ["L_OS", "C_BACKUP", "Label2", "Combo1", "P_OEM", "L_logo", "T_logo", "L_Manufacturer",
           "T_Manufacturer", "L_Model", "T_Model", "L_SupportHours", "T_SupportHours", "L_SupportPhone",
           "T_SupportPhone", "L_SupportURL", "T_SupportURL", "L_Owner", "T_Organization",
           "L_Organization", "T_Owner", "L_LogonUI", "T_LogonUI", "C_CLogonUI", "C_MLogonUI",
           "Command1", "Command2", "Command3", "Command4"]
FOCUSABLE = [n for n in Z_ORDER if not n.startswith(("L", "P_"))]
LOGON_CONTROLS = ["T_LogonUI", "C_CLogonUI", "C_MLogonUI"]

WS_BORDER, WS_CAPTION, WS_SYSMENU = 0x00800000, 0x00C00000, 0x00080000
WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX = 0x00040000, 0x00020000, 0x00010000
ES_AUTOHSCROLL, ES_READONLY = 0x0080, 0x0800


def class_of(name):
    if name.startswith("Command"):
        return "Button"
    if name == "Combo1":
        return "ComboBox"
    return CLASSES[name[0]]


def window_place(name, dpi):
    """Where the child window lies: a label ends where an input below it begins (its
    last row would fall on that input's top edge)."""
    x, y, w, h = placed(name, dpi)
    if name in LABELS:
        for other in WINDOWED:
            if other in LABELS or other == "P_OEM" or DESIGN[other][0] != DESIGN[name][0]:
                continue
            ox, oy, ow, _ = placed(other, dpi)
            if ox < x + w and x < ox + ow and y < oy < y + h:
                h = oy - y
    return [x, y, w, h]


def placed(name, dpi):
    """The designed place of a control in the main window's client pixels: its
    rectangle in its container's, from the container's client origin (inside
    P_OEM's one-pixel border)."""
    container, left, top, width, height, _ = DESIGN[name]
    x0, y0 = 0, 0
    if container is not None:
        x0, y0, _, _ = placed(container, dpi)
        if container == "P_OEM":
            x0, y0 = x0 + 1, y0 + 1
    dpi_x, dpi_y = dpi
    return [x0 + px(left, dpi_x), y0 + px(top, dpi_y), px(left + width, dpi_x) - px(left, dpi_x),
            px(top + height, dpi_y) - px(top, dpi_y)]


def check_layout(data):
    """Every child window where the design puts it, in pixels of this display, and
    none for what the window paints."""
    dpi = data["window"]["dpi"]
    controls = data["by_id"]
    problems = []
    for name in DESIGN:
        if name not in WINDOWED:
            if ID[name] in controls:
                problems.append(f"{name}: a child window")
            continue
        c = controls[ID[name]]
        if c["parent"] != 0:
            problems.append(f"{name}: parent {c['parent']}")
        x = c["rect"][0] - data["window"]["client_origin"][0]
        y = c["rect"][1] - data["window"]["client_origin"][1]
        want = window_place(name, dpi)
        if [x, y, c["rect"][2], c["rect"][3]] != want:
            problems.append(f"{name}: at {[x, y] + c['rect'][2:]}, designed {want}")
        if c["class"].lower() != class_of(name).lower():
            problems.append(f"{name}: class {c['class']}")
        caption = "商标" if name == "P_OEM" else DESIGN[name][5]
        if caption is not None and c["text"] != caption:
            problems.append(f"{name}: caption {c['text']!r}")
    assert not problems, problems


def label_differs(window, data, name, text, os_colour="0x0000FF") -> int:
    """Pixels of the label's designed place that differ from text drawn there in its
    colour (L_OS blue and centred); 0: the window shows that text there."""
    centred = name == "L_OS"
    return window.shows(placed(name, data["window"]["dpi"]), text, centre=centred,
                        colour=os_colour if centred else "text")


def check_labels(window, data, texts, os_colour="0x0000FF"):
    """Each label's text on the screen at its designed place, in its colour; texts
    gives those that the start sequence writes."""
    wrong = {}
    for name in LABELS:
        differing = label_differs(window, data, name, texts.get(name, DESIGN[name][5]), os_colour)
        if differing:
            wrong[name] = differing
    assert not wrong, f"labels not showing their text (differing pixels): {wrong}"


def client_pixels(window, data, name):
    """A screenshot of the window's client area, and a function reading it at the
    client's pixel coordinates."""
    shot = Image.open(window.screenshot(name)).convert("RGB")
    ox, oy = data["window"]["client_origin"]
    return lambda x, y: shot.getpixel((ox + x, oy + y))


def face(at):
    """The face colour: the client area between the window's edge and the frames."""
    return at(2, 2)


def check_painted(at, dpi):
    """The frame's etched edge and P_OEM's border around its white box, painted
    where the design puts them."""
    x, y, w, h = placed("F_Tarvik", dpi)
    middle, plain = y + h // 2, face(at)
    assert at(x - 1, middle) == plain and at(x, middle) != plain and at(x + 1, middle) != plain
    assert at(x + w - 1, middle) != plain and at(x + w, middle) == plain
    assert at(x + w // 2, y) != plain and at(x + w // 2, y + h - 1) != plain
    x, y, w, h = placed("P_OEM", dpi)
    border = at(x, y + 5)
    assert border not in (plain, (255, 255, 255))
    for edge in ((x + w - 1, y + 5), (x + 5, y), (x + 5, y + h - 1)):
        assert at(*edge) == border, edge
    assert at(x - 1, y + 5) == plain and at(x + 1, y + 5) == (255, 255, 255)


def check_styles(data):
    w = data["window"]["style"]
    assert w & WS_CAPTION == WS_CAPTION and w & WS_SYSMENU and w & WS_MINIMIZEBOX
    assert not w & WS_MAXIMIZEBOX and not w & WS_THICKFRAME
    style = {name: data["by_id"][ID[name]]["style"] for name in WINDOWED}
    for name in WINDOWED:
        if name.startswith("T_"):
            assert style[name] & ES_AUTOHSCROLL, name
            assert bool(style[name] & ES_READONLY) == (name in ("T_logo", "T_LogonUI")), name
        if name.startswith("C_"):
            assert style[name] & 0xF == 5, f"{name} is not a three-state box"  # BS_3STATE
        if name.startswith("Command"):
            assert style[name] & 0xF == 0, f"{name} is a default button"  # BS_PUSHBUTTON
    assert style["Combo1"] & 3 == 3  # CBS_DROPDOWNLIST


def check_order(data, disabled=()):
    # Win32 tabs in Z-order: the child windows lie in reading order.
    assert data["z_order"] == {"0": [ID[n] for n in Z_ORDER]}
    want = [ID[n] for n in FOCUSABLE if n not in disabled]
    assert data["tab_order"] == want


@pytest.mark.parametrize("arch,bits,program", [("win64", 64, "Tarvik"), ("win32", 32, "Tarvik"),
                                               ("win64", 64, "Tarvik64")])
def test_windows7_window_splash_and_ready(make_prefix, arch, bits, program):
    p = make_prefix(arch, "win7")
    window, proc = launch(p, program=program)
    splash = window.dump()
    w = splash["window"]
    dpi_x, dpi_y = w["dpi"]
    assert w["class"] == "Tarvik" and w["text"] == "Tarvik 2.0.17"
    assert w["rect"][2:] == [px(7080, dpi_x), px(6660, dpi_y)]
    if (dpi_x, dpi_y) == (96, 96):
        assert w["rect"][2:] == [472, 444]
    sw, sh = w["screen"]
    assert abs(w["rect"][0] - (sw - w["rect"][2]) // 2) <= 1
    assert abs(w["rect"][1] - (sh - w["rect"][3]) // 2) <= 1

    # The splash covers the disabled editing frame exactly: its controls are hidden
    # and take no input, and the picture fills the frame's place to its edges.
    assert not any(c["visible"] for c in splash["by_id"].values()), splash["controls"]
    assert not any(c["enabled"] for c in splash["by_id"].values() if c["class"] != "Static")
    assert splash["tab_order"] == [], "controls of the disabled frame take the focus"
    at = client_pixels(window, splash, f"win7-{bits}-splash")
    x, y, w_, h_ = placed("F_Tarvik", w["dpi"])
    assert placed("F_logo", w["dpi"]) == [x, y, w_, h_]
    for corner in ((x, y), (x + w_ - 1, y), (x, y + h_ - 1), (x + w_ - 1, y + h_ - 1)):
        assert at(*corner) != face(at), corner
    for outside in ((x - 1, y + 10), (x + w_, y + 10), (x + 10, y - 1), (x + 10, y + h_)):
        assert at(*outside) == face(at), outside
    assert len({at(x + i, y + j) for i in range(0, w_, 7) for j in range(0, h_, 7)}) > 100

    # The window has no class icon, so a small icon on its X window is the one the
    # start sequence set (Wine adds a 32 x 32 default of its own to any window).
    icons = subprocess.run(["xprop", "-display", p.display.name, "-name", "Tarvik 2.0.17",
                            "_NET_WM_ICON"], capture_output=True, text=True).stdout
    assert "Icon (16 x 16)" in icons, icons[:200]
    users = p.path / "drive_c" / "users"
    assert not [f for f in users.rglob("*") if f.name.lower() == "tarvik.ico"]

    assert window.wait_ready(30000)
    ready = window.dump()
    # The splash is gone: the editing frame's edge and its box show, its controls take input.
    check_painted(client_pixels(window, ready, f"win7-{program}-{bits}-ready"), w["dpi"])
    assert all(ready["by_id"][ID[n]]["visible"] and ready["by_id"][ID[n]]["enabled"] for n in WINDOWED)
    check_layout(ready)
    check_styles(ready)
    check_order(ready)
    check_labels(window, ready, {
        "L_OS": f"Microsoft Windows 7 {bits}bit [6.1]",
        "L_LogonUI": "Win7登录界面：建议使用分辨率为：1024*768[您的屏幕分辨率]的图片。"})

    c = ready["by_id"]
    assert all(c[ID[n]]["enabled"] for n in LOGON_CONTROLS)
    assert c[ID["Combo1"]]["items"][0] == "--------------我的OEM----------------"
    assert c[ID["Combo1"]]["selected"] == 0
    assert [c[ID[n]]["check"] for n in ("C_BACKUP", "C_CLogonUI", "C_MLogonUI")] == [0, 0, 0]

    # The access key of "查看备份(&E)", Alt+E, clicks it.
    window.keys("0x12+0x45")
    window.until(lambda d: d["by_id"][ID["C_BACKUP"]]["check"] == 1, timeout=10, what="Alt+E")

    window.close()
    assert proc.wait(30) == 0


def test_windows8_offers_no_logon_screen(make_prefix):
    p = make_prefix("win64", "win8")
    window, proc = launch(p)
    assert window.wait_ready(30000)
    data = window.dump()
    window.screenshot("win8-ready")
    c = data["by_id"]
    check_labels(window, data, {"L_OS": "Microsoft Windows 8 64bit [6.2]",
                                "L_LogonUI": "Win7登录界面：[仅支持Win7]"})
    # Enabling the editing frame at the splash's end leaves them disabled.
    assert c[ID["Command1"]]["enabled"]
    assert [c[ID[n]]["enabled"] for n in LOGON_CONTROLS] == [False, False, False]
    check_order(data, disabled=LOGON_CONTROLS)
    window.close()
    assert proc.wait(30) == 0
