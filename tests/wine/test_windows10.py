"""Windows 10 and 11 hosts as real ones write their version (winehost.REAL_HOSTS):
the description in the window and in the error log, and the lock-screen part
offered on Enterprise and withheld, with its controls disabled, on Pro and Home."""

import pytest

from unattended_helpers import log_blocks
from test_window import check_labels
from window_ui import ID, launch

LOGON_CONTROLS = ["T_LogonUI", "C_CLogonUI", "C_MLogonUI"]
OFFERED = "Win10/11锁屏界面：建议使用分辨率为：1024*768[您的屏幕分辨率]的图片。"
WITHHELD = "Win10/11锁屏界面：[仅支持企业版和教育版]"


@pytest.mark.parametrize("arch,host,description,label", [
    ("win64", "win10pro", "Windows 10 Pro 64bit [10.0.19045]", WITHHELD),
    ("win64", "win11pro", "Windows 11 Pro 64bit [10.0.22631]", WITHHELD),
    ("win64", "win11ent", "Windows 11 Enterprise 64bit [10.0.22631]", OFFERED),
    ("win64", "win11home", "Windows 11 Home 64bit [10.0.26100]", WITHHELD),
    ("win32", "win10pro", "Windows 10 Pro 32bit [10.0.19045]", WITHHELD),
    ("win64", "win81pro", "Windows 8.1 Pro 64bit [6.3]", "Win7登录界面：[仅支持Win7]"),
])
def test_the_host_is_described_in_the_log_and_the_window(make_prefix, arch, host, description,
                                                         label):
    p = make_prefix(arch, host)
    # The three installation files are missing, so -DEL fails for each: a block
    # each in the log, then the window.
    window, proc = launch(p, "/AUTO", "-DEL")
    blocks = log_blocks(p.host_path(r"C:\Tarvik\Tarvik_ERR.TXT"))
    assert len(blocks) == 3 and {b[1] for b in blocks} == {"系统：" + description}
    assert {b[5] for b in blocks} == {"错误号码：2"}

    assert window.wait_ready(30000)
    data = window.dump()
    window.screenshot(f"{host}-{arch}-ready")
    c = data["by_id"]
    check_labels(window, data, {"L_OS": description, "L_LogonUI": label})
    assert [c[ID[n]]["enabled"] for n in LOGON_CONTROLS] == [label == OFFERED] * 3
    assert c[ID["Command1"]]["enabled"]
    window.close()
    # The window closed, the run ends with the failure's number for the script.
    assert proc.wait(30) == 2
