"""The real main window under Wine, read back by the UI driver from another process:
geometry, captions, styles, tab order, the splash and its end, the icon."""

import subprocess

import pytest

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
CLASSES = {"F": "TarvikFrame", "L": "Static", "T": "Edit", "C": "Button", "P": "TarvikPicture"}
FOCUSABLE = ["Combo1", "T_logo", "T_Manufacturer", "T_Model", "T_SupportHours", "T_SupportPhone",
             "T_SupportURL", "T_Owner", "T_Organization", "T_LogonUI", "C_MLogonUI", "C_CLogonUI",
             "Command1", "Command2", "Command3", "Command4", "C_BACKUP"]
LOGON_CONTROLS = ["T_LogonUI", "C_CLogonUI", "C_MLogonUI"]

WS_BORDER, WS_CAPTION, WS_SYSMENU = 0x00800000, 0x00C00000, 0x00080000
WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX = 0x00040000, 0x00020000, 0x00010000
ES_AUTOHSCROLL, ES_READONLY = 0x0080, 0x0800


def class_of(name):
    if name.startswith("Command"):
        return "Button"
    if name == "Combo1":
        return "ComboBox"
    if name == "Image1":
        return "TarvikPicture"
    return CLASSES.get(name[0], "Static")


def check_layout(data):
    """Every control where the design puts it, in pixels of this display."""
    dpi_x, dpi_y = data["window"]["dpi"]
    controls = data["by_id"]
    problems = []
    for name, (container, left, top, width, height, caption) in DESIGN.items():
        c = controls[ID[name]]
        parent = data["window"] if container is None else controls[ID[container]]
        if c["parent"] != (0 if container is None else ID[container]):
            problems.append(f"{name}: parent {c['parent']}")
        x = c["rect"][0] - parent["client_origin"][0]
        y = c["rect"][1] - parent["client_origin"][1]
        want = [px(left, dpi_x), px(top, dpi_y), px(left + width, dpi_x) - px(left, dpi_x),
                px(top + height, dpi_y) - px(top, dpi_y)]
        if [x, y, c["rect"][2], c["rect"][3]] != want:
            problems.append(f"{name}: at {[x, y] + c['rect'][2:]}, designed {want}")
        if c["class"].lower() != class_of(name).lower():
            problems.append(f"{name}: class {c['class']}")
        if caption is not None and c["text"] != caption:
            problems.append(f"{name}: caption {c['text']!r}")
    assert not problems, problems


def check_styles(data):
    w = data["window"]["style"]
    assert w & WS_CAPTION == WS_CAPTION and w & WS_SYSMENU and w & WS_MINIMIZEBOX
    assert not w & WS_MAXIMIZEBOX and not w & WS_THICKFRAME
    style = {name: data["by_id"][ID[name]]["style"] for name in DESIGN}
    for name in DESIGN:
        if name.startswith("T_"):
            assert style[name] & ES_AUTOHSCROLL, name
            assert bool(style[name] & ES_READONLY) == (name in ("T_logo", "T_LogonUI")), name
        if name.startswith("C_"):
            assert style[name] & 0xF == 5, f"{name} is not a three-state box"  # BS_3STATE
        if name.startswith("Command"):
            assert style[name] & 0xF == 0, f"{name} is a default button"  # BS_PUSHBUTTON
    assert style["Combo1"] & 3 == 3  # CBS_DROPDOWNLIST
    assert style["P_OEM"] & WS_BORDER and not style["P_LOGO(0)"] & WS_BORDER


def check_order(data, disabled=()):
    # Win32 tabs in Z-order: each container's children lie in tab-index order, the
    # labels (which take no focus) beneath the rest.
    labels = {ID[n] for n in DESIGN if n.startswith("L")}
    editing = data["z_order"][str(ID["F_Tarvik"])]
    windowed = [i for i in editing if i not in labels]
    assert editing == sorted(windowed) + sorted(labels), editing
    assert data["z_order"][str(ID["P_OEM"])] == [ID["P_LOGO(0)"], ID["P_LOGO(1)"]]
    # The splash frame lies above the editing frame.
    assert data["z_order"]["0"] == [ID["F_logo"], ID["F_Tarvik"]]
    want = [ID[n] for n in sorted(FOCUSABLE, key=lambda n: ID[n]) if n not in disabled]
    assert data["tab_order"] == want


@pytest.mark.parametrize("arch,bits,program", [("win64", 64, "Tarvik"), ("win32", 32, "Tarvik"),
                                               ("win64", 64, "Tarvik64")])
def test_windows7_window_splash_and_ready(make_prefix, arch, bits, program):
    p = make_prefix(arch, "win7")
    window, proc = launch(p, program=program)
    splash = window.dump()
    window.screenshot(f"win7-{program}-{bits}-splash")
    w = splash["window"]
    dpi_x, dpi_y = w["dpi"]
    assert w["class"] == "Tarvik" and w["text"] == "Tarvik 2.0.17"
    assert w["rect"][2:] == [px(7080, dpi_x), px(6660, dpi_y)]
    if (dpi_x, dpi_y) == (96, 96):
        assert w["rect"][2:] == [472, 444]
    sw, sh = w["screen"]
    assert abs(w["rect"][0] - (sw - w["rect"][2]) // 2) <= 1
    assert abs(w["rect"][1] - (sh - w["rect"][3]) // 2) <= 1

    # The splash covers the disabled editing frame exactly.
    logo, editing = splash["by_id"][ID["F_logo"]], splash["by_id"][ID["F_Tarvik"]]
    assert logo["visible"] and not editing["enabled"] and editing["visible"]
    assert logo["rect"] == editing["rect"]
    assert splash["tab_order"] == [], "controls of the disabled frame take the focus"

    # The window has no class icon, so a small icon on its X window is the one the
    # start sequence set (Wine adds a 32 x 32 default of its own to any window).
    icons = subprocess.run(["xprop", "-display", p.display.name, "-name", "Tarvik 2.0.17",
                            "_NET_WM_ICON"], capture_output=True, text=True).stdout
    assert "Icon (16 x 16)" in icons, icons[:200]
    users = p.path / "drive_c" / "users"
    assert not [f for f in users.rglob("*") if f.name.lower() == "tarvik.ico"]

    assert window.wait_ready(30000)
    ready = window.dump()
    window.screenshot(f"win7-{program}-{bits}-ready")
    assert not ready["by_id"][ID["F_logo"]]["own_visible"]
    assert ready["by_id"][ID["F_Tarvik"]]["enabled"]
    check_layout(ready)
    check_styles(ready)
    check_order(ready)

    c = ready["by_id"]
    assert c[ID["L_OS"]]["text"].endswith(f" {bits}bit [6.1]")
    assert c[ID["L_LogonUI"]]["text"] == "Win7登录界面：建议使用分辨率为：1024*768[您的屏幕分辨率]的图片。"
    assert all(c[ID[n]]["enabled"] for n in LOGON_CONTROLS)
    assert c[ID["Combo1"]]["items"][0] == "--------------我的OEM----------------"
    assert c[ID["Combo1"]]["selected"] == 0
    assert [c[ID[n]]["check"] for n in ("C_BACKUP", "C_CLogonUI", "C_MLogonUI")] == [0, 0, 0]
    assert c[ID["P_LOGO(0)"]]["visible"] and not c[ID["P_LOGO(1)"]]["visible"]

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
    assert c[ID["L_OS"]]["text"].endswith(" 64bit [6.2]")
    assert c[ID["L_LogonUI"]]["text"] == "Win7登录界面：[仅支持Win7]"
    # Enabling the editing frame at the splash's end leaves them disabled.
    assert c[ID["F_Tarvik"]]["enabled"]
    assert [c[ID[n]]["enabled"] for n in LOGON_CONTROLS] == [False, False, False]
    check_order(data, disabled=LOGON_CONTROLS)
    window.close()
    assert proc.wait(30) == 0
