"""The host probe against Wine: bitness, version gates, Has_API and redirection."""

from test_registry import run_tool

NT_KEY = r"HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion"
HAS_API_STEPS = ["hasapi|timeGetTime|winmm", "hasapi|NoSuchEntry|winmm",
                 "hasapi|GetNativeSystemInfo|kernel32", "hasapi|Anything|tarviknosuchlib",
                 "load|msimg32", "hasapi|AlphaBlend|msimg32"]
REDIRECT_STEPS = ["file|tarvik_before.txt", "redirect", "file|tarvik_after.txt"]


def description(out):
    return bytes.fromhex(out["description"]).decode("utf-8")


def product_name(p, view):
    found = p.reg_query(NT_KEY, "ProductName", view=view)
    return found[1] if found else ""


def test_64bit_host(win64):
    out = run_tool(win64, *HAS_API_STEPS, "probe", *REDIRECT_STEPS)
    assert out["osbit"] == "64"
    # before:found:after. An unloaded library is loaded only for the look-up.
    assert out["hasapi:winmm:timeGetTime"] == "0:1:0"
    assert out["hasapi:winmm:NoSuchEntry"] == "0:0:0"
    assert out["hasapi:kernel32:GetNativeSystemInfo"] == "1:1:1"
    assert out["hasapi:tarviknosuchlib:Anything"] == "0:0:0"
    # A library the program holds once stays loaded: Has_API released nothing.
    assert out["load:msimg32"] == "0:1"
    assert out["hasapi:msimg32:AlphaBlend"] == "1:1:1"
    assert out["version"] == "6.1"
    assert description(out) == product_name(win64, 64) + " 64bit [6.1]"
    assert out["supported"] == "1" and out["logonoff"] == "0"
    # Before the probe step the 32-bit process is redirected; afterwards it is not.
    assert (win64.syswow64 / "tarvik_before.txt").exists()
    assert not (win64.system32 / "tarvik_before.txt").exists()
    assert (win64.system32 / "tarvik_after.txt").exists()
    assert not (win64.syswow64 / "tarvik_after.txt").exists()


def test_32bit_host(win32):
    out = run_tool(win32, "hasapi|timeGetTime|winmm", "probe", *REDIRECT_STEPS)
    assert out["osbit"] == "32"
    assert out["hasapi:winmm:timeGetTime"] == "0:1:0"
    assert description(out) == product_name(win32, 32) + " 32bit [6.1]"
    assert out["logonoff"] == "0"
    assert (win32.system32 / "tarvik_before.txt").exists()
    assert (win32.system32 / "tarvik_after.txt").exists()
    assert not win32.syswow64.exists()


def test_other_versions_are_accepted_without_the_logon_part(make_prefix):
    for arch, version, bits, number in [("win64", "win8", "64", "6.2"), ("win32", "vista", "32", "6")]:
        p = make_prefix(arch, version, display=False)
        out = run_tool(p, "probe")
        assert out["version"] == number, version
        assert description(out).endswith(f" {bits}bit [{number}]"), version
        assert out["supported"] == "1" and out["logonoff"] == "1", version


def test_tarvik_refuses_an_xp_host_and_ends(make_prefix):
    p = make_prefix("win32", "winxp")
    out = run_tool(p, "probe")
    assert out["version"] == "5.1" and out["supported"] == "0"

    folder = p.install(r"C:\Tarvik")
    proc = p.start(str(folder / "Tarvik.exe"), cwd=folder)
    try:
        box = p.messagebox(30000)
        assert box == {"title": "Tarvik", "text": "不支持您的操作系统！"}
        assert proc.wait(60) is not None
    finally:
        if proc.poll() is None:
            proc.kill()
