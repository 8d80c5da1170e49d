"""The host probe against Wine: bitness, version gates, Has_API and redirection."""

import winehost

NT_KEY = r"HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion"
HAS_API_STEPS = ["Has_API", "timeGetTime", "winmm", "Has_API", "NoSuchEntry", "winmm",
                 "Has_API", "GetNativeSystemInfo", "kernel32", "Has_API", "Anything", "tarviknosuchlib",
                 "load_library", "msimg32", "Has_API", "AlphaBlend", "msimg32"]
SYSTEM32 = r"C:\windows\system32"
# A file of other code (the driver's own CreateFileW) and files of the program's own
# file services, before and after the probe's redirection step.
REDIRECT_STEPS = ["system_file", "tarvik_before.txt",
                  "Write_INI", "S", "K", "V", SYSTEM32 + r"\tarvik_before.ini",
                  "redirect", "system_file", "tarvik_after.txt",
                  "Write_INI", "S", "K", "V", SYSTEM32 + r"\tarvik_after.ini",
                  "save_bitmap", SYSTEM32 + r"\tarvik_after.bmp"]


def run(p, *steps, program="Tarvik"):
    """The driver (of the build's bitness) after startUp alone (redirection still on);
    every step must succeed."""
    out = p.drive(*steps, timeout=180, driver=winehost.driver_of(program))
    assert not [o for o in out if "failure" in o], out
    return out


def has_api(out, function, library):
    """(loaded before, found, loaded after) of one look-up."""
    line = next(o for o in out.steps("Has_API") if o["args"] == [function, library])
    return line["loaded_before"], line["found"], line["loaded_after"]


def product_name(p, view):
    found = p.reg_query(NT_KEY, "ProductName", view=view)
    return found[1] if found else ""


def test_64bit_host(win64, program):
    out = run(win64, *HAS_API_STEPS, "probe", *REDIRECT_STEPS, program=program)
    assert out.step("start")["OS_Bit"] == 64
    # An unloaded library is loaded only for the look-up.
    assert has_api(out, "timeGetTime", "winmm") == (False, True, False)
    assert has_api(out, "NoSuchEntry", "winmm") == (False, False, False)
    assert has_api(out, "GetNativeSystemInfo", "kernel32") == (True, True, True)
    assert has_api(out, "Anything", "tarviknosuchlib") == (False, False, False)
    # A library the program holds once stays loaded: Has_API released nothing.
    load = out.step("load_library")
    assert (load["loaded_before"], load["loaded"]) == (False, True)
    assert has_api(out, "AlphaBlend", "msimg32") == (True, True, True)
    probe = out.step("probe")
    assert probe["version"] == "6.1"
    assert probe["description"] == product_name(win64, 64) + " 64bit [6.1]"
    assert probe["supported"] is True and probe["logon_off"] is False
    if program == "Tarvik64":
        # A 64-bit process is never redirected: everything lands in the real system32.
        native = {"tarvik_before.txt", "tarvik_before.ini", "tarvik_after.txt",
                  "tarvik_after.ini", "tarvik_after.bmp"}
    else:
        # The 32-bit process is redirected until the probe's step; from then on the
        # program's own file calls reach the native system32, and only they: other
        # code (here the driver's own CreateFileW) is still redirected.
        native = {"tarvik_after.ini", "tarvik_after.bmp"}
    names = {"tarvik_before.txt", "tarvik_before.ini", "tarvik_after.txt", "tarvik_after.ini",
             "tarvik_after.bmp"}
    assert {n for n in names if (win64.system32 / n).exists()} == native
    assert {n for n in names if (win64.syswow64 / n).exists()} == names - native


def test_32bit_host(win32):
    out = run(win32, "Has_API", "timeGetTime", "winmm", "probe", *REDIRECT_STEPS)
    assert out.step("start")["OS_Bit"] == 32
    assert has_api(out, "timeGetTime", "winmm") == (False, True, False)
    assert out.step("probe")["description"] == product_name(win32, 32) + " 32bit [6.1]"
    assert out.step("probe")["logon_off"] is False
    assert (win32.system32 / "tarvik_before.txt").exists()
    assert (win32.system32 / "tarvik_after.txt").exists()
    assert not win32.syswow64.exists()


def test_other_versions_are_accepted_without_the_logon_part(make_prefix):
    for arch, version, bits, number in [("win64", "win8", "64", "6.2"), ("win32", "vista", "32", "6")]:
        p = make_prefix(arch, version, display=False)
        probe = run(p, "probe").step("probe")
        assert probe["version"] == number, version
        assert probe["description"].endswith(f" {bits}bit [{number}]"), version
        assert probe["supported"] is True and probe["logon_off"] is True, version


def test_tarvik_refuses_an_xp_host_and_ends(make_prefix):
    p = make_prefix("win32", "winxp")
    probe = run(p, "probe").step("probe")
    assert probe["version"] == "5.1" and probe["supported"] is False

    folder = p.install(r"C:\Tarvik")
    proc = p.start(str(folder / "Tarvik.exe"), cwd=folder)
    try:
        box = p.messagebox(30000)
        assert box == {"title": "Tarvik", "text": "不支持您的操作系统！"}
        assert proc.wait(60) is not None
    finally:
        if proc.poll() is None:
            proc.kill()


def test_numbers_read_and_print_as_the_windows_run_time_does(win64):
    """The version's reading and the %.7G of the host text and the screen size, compared
    with MinGW's own from_chars and printf (tests/native/numbers_test.cpp)."""
    result = win64.wine(win64.tool("tarvik_wine_tests"), "--gtest_filter=Numbers.*", timeout=180)
    out = result.stdout.decode("utf-8", "replace")
    assert result.returncode == 0, out + result.stderr.decode("utf-8", "replace")
    assert "Numbers.GeneralFormatIsPrintfs" in out and "Numbers.ReadsAsFromCharsDoes" in out, out
    assert "[  PASSED  ] 2 tests" in out, out


def test_the_build_from_current_build_number_and_no_blank_without_a_product_name(win64):
    """A host whose CurrentBuild is missing, then not a number, and which has no
    ProductName: Windows' real registry read through the probe."""
    win64.seed_host("Windows 10 Pro", 10, "22631", "Professional")
    win64.reg_import({NT_KEY: ['"CurrentBuild"=-', '"ProductName"=-']})
    assert run(win64, "probe").step("probe")["description"] == "64bit [10.0.22631]"
    win64.reg_import({NT_KEY: ['"CurrentBuild"="22631.1"', '"ProductName"="Windows 10 Pro"']})
    assert run(win64, "probe").step("probe")["description"] == "Windows 11 Pro 64bit [10.0.22631]"
