"""The main window for a screen reader and a keyboard: what Active Accessibility
(oleacc, from another process: tools/accreader.cpp) gives for each child window,
and where the Tab key takes the focus."""

import json

import pytest

from window_ui import ID, launch, run_tool

ROLE_STATICTEXT, ROLE_TEXT, ROLE_COMBOBOX = 0x29, 0x2A, 0x2E
ROLE_PUSHBUTTON, ROLE_CHECKBUTTON = 0x2B, 0x2C
OS_LINE = "Microsoft Windows 7 64bit [6.1]"
LOGON = "Win7登录界面：建议使用分辨率为：1024*768[您的屏幕分辨率]的图片。"
# The labels and the inputs they head, as the window shows them: "注册单位：" stands
# over the organization's box, "注册用户：" over the owner's.
HEADS = [("Label2", "预设方案：", "Combo1"), ("L_logo", "商标：", "T_logo"),
         ("L_Manufacturer", "制造商：", "T_Manufacturer"), ("L_Model", "型号：", "T_Model"),
         ("L_SupportHours", "服务时间：", "T_SupportHours"),
         ("L_SupportPhone", "服务电话：", "T_SupportPhone"),
         ("L_SupportURL", "支持链接：", "T_SupportURL"), ("L_Owner", "注册单位：", "T_Organization"),
         ("L_Organization", "注册用户：", "T_Owner"), ("L_LogonUI", LOGON, "T_LogonUI")]
# Reading order of what takes the focus: down the left column, down the right one,
# then the rows below, each left to right.
TAB_ORDER = ["C_BACKUP", "Combo1", "T_logo", "T_Manufacturer", "T_Model", "T_SupportHours",
             "T_SupportPhone", "T_SupportURL", "T_Organization", "T_Owner", "T_LogonUI",
             "C_CLogonUI", "C_MLogonUI", "Command1", "Command2", "Command3", "Command4"]


def reader(p, *args):
    code, out = run_tool(p, p.tool("accreader"), *args)
    assert code == 0, out
    return json.loads(out)


@pytest.mark.parametrize("program", ["Tarvik", "Tarvik64"])
def test_screen_reader_names_every_input_by_its_label_and_tab_follows_reading(make_prefix, program):
    p = make_prefix("win64", "win7")
    window, proc = launch(p, program=program)
    assert window.wait_ready(30000)
    children = reader(p, "names")
    by_id = {c["id"]: c for c in children}
    order = [c["id"] for c in children]

    wrong = []
    for label, text, field in [("L_OS", OS_LINE, None)] + HEADS:
        c = by_id.get(ID[label])
        if not c or c["class"].lower() != "static" or c["role"] != ROLE_STATICTEXT or c["name"] != text:
            wrong.append((label, c))
        if field:
            f = by_id.get(ID[field])
            if not f or f["name"] != text:
                wrong.append((field, f))
            elif order.index(ID[label]) + 1 != order.index(ID[field]):
                wrong.append((field, "its label is not just before it in the Z order"))
    box = by_id.get(ID["P_OEM"])
    if not box or box["name"] != "商标":
        wrong.append(("P_OEM", box))
    assert not wrong, wrong
    roles = {ID[n]: r for names, r in ((["Combo1"], ROLE_COMBOBOX), (["C_BACKUP", "C_CLogonUI", "C_MLogonUI"],
                                                                    ROLE_CHECKBUTTON),
                                        ([f"Command{i}" for i in range(1, 5)], ROLE_PUSHBUTTON),
                                        ([h[2] for h in HEADS[1:]], ROLE_TEXT)) for n in names}
    assert {i: by_id[i]["role"] for i in roles} == roles
    # The buttons and boxes keep their own captions as names, without the access key's mark.
    assert by_id[ID["Command4"]]["name"] == "保存OEM(S)"

    # The focus starts at the first control once the splash has gone; Tab walks
    # every input in reading order, and round again.
    walk = reader(p, "tab", len(TAB_ORDER) + 1)
    assert [walk["start"]] + walk["after"] == [ID[n] for n in TAB_ORDER + TAB_ORDER[:2]], walk
    window.close()
    assert proc.wait(30) == 0
