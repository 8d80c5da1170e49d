"""DLLs planted beside Tarvik.exe under the names of system DLLs (version.dll,
uxtheme.dll, comdlg32.dll: none of them a KnownDLL) must never reach the elevated
process. WINEDLLOVERRIDES=name=n,b makes Wine search for them as Windows does, the
program's folder first. The planted DLLs (tests/wine/planted) note every load and
the module of every caller in PLANTED-<name>.TXT beside themselves.

Wine's own user32 imports version.dll (Windows' does not, and Tarvik.exe's own
imports are all KnownDLLs, see test_resources.py), so under Wine the planted
version.dll is still loaded at process start; what shows here is that Tarvik
never calls it."""

import shutil
import time

import pytest

import winehost
from unattended_helpers import NEW, place_installation, reg_values, run_ends, seed_system
from window_ui import launch

PLANTED = ("version.dll", "uxtheme.dll", "comdlg32.dll")


@pytest.fixture
def planted(win64):
    folder = win64.install()
    for name in PLANTED:
        shutil.copy2(winehost.BUILD / "planted" / name, folder / name)
    win64.env["WINEDLLOVERRIDES"] += ";version,uxtheme,comdlg32=n,b"
    return win64, folder


def notes(folder) -> dict[str, list[str]]:
    """What the planted DLLs noted, by DLL name; a DLL that was never loaded is absent."""
    out = {}
    for name in PLANTED:
        marker = folder / f"PLANTED-{name}.TXT"
        if marker.exists():
            out[name] = marker.read_text("utf-8").splitlines()
    return out


def check_untouched(folder, step: str) -> None:
    seen = notes(folder)
    assert "uxtheme.dll" not in seen and "comdlg32.dll" not in seen, (step, seen)
    called = [line for line in seen.get("version.dll", [])
              if line.lower().endswith("\\tarvik.exe") and line.startswith("called by")]
    assert not called, (step, seen)


def answer_dialog(p, *args) -> dict[str, str]:
    result = p.wine(p.tool("dialog_driver"), "--timeout", "20000", *args, timeout=80)
    text = result.stdout.decode("utf-8", "replace")
    return dict(line.split("=", 1) for line in text.splitlines() if "=" in line)


def test_unattended_write_loads_none_of_them(planted):
    p, folder = planted
    seed_system(p)
    place_installation(folder)

    run_ends(p, ["/AUTO", "-WRITE"], cwd=folder)

    check_untouched(folder, "/AUTO -WRITE")
    assert reg_values(p)["Manufacturer"] == NEW["Manufacturer"]
    assert not (folder / "Tarvik_ERR.TXT").exists()


def test_window_and_both_pickers_load_none_of_them(planted):
    p, folder = planted
    # launch() waits for the caption "Tarvik 2.0.17": the version is Tarvik's own.
    window, proc = launch(p)
    assert window.wait_ready(30000)
    check_untouched(folder, "window start")

    for picker in ("T_logo", "T_LogonUI"):
        window.press(picker)
        time.sleep(0.5)
        check_untouched(folder, picker)
        # The system's own dialog came up.
        assert answer_dialog(p, "--cancel").get("title") == "选择图片文件", picker
    check_untouched(folder, "after the pickers")
    window.close()
    proc.wait(30)


def test_both_ways_of_loading_by_hand_pass_them_by(planted):
    """The platform's own loads (with the search flags, and by the system folder's
    full path as on a host without them), from a test program in the same folder."""
    p, folder = planted
    shutil.copy2(winehost.BUILD / "tarvik_wine_tests.exe", folder / "tarvik_wine_tests.exe")
    run = p.wine(r"C:\Tarvik\tarvik_wine_tests.exe", "--gtest_filter=Loader.*", cwd=folder)
    out = run.stdout.decode("utf-8", "replace")
    assert run.returncode == 0 and "[  PASSED  ] 1 test" in out, out
    seen = notes(folder)
    assert "uxtheme.dll" not in seen and "comdlg32.dll" not in seen, seen
