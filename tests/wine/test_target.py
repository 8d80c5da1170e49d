"""Offline targets under Wine: Tarvik.exe loads a target's SOFTWARE hive with the
real RegLoadKey under a name of its own, reads and writes the profile there and the
files under the target's Windows folder, and lets the hive go on every way out.

Wine loads only hives in its own text format and never writes a loaded hive back
to its file, so the targets here are such text files, and what the program writes
into a hive is read back with `reg query` from another process while the window
still holds it."""

from __future__ import annotations

import os
import re
import subprocess
import time
from pathlib import Path, PureWindowsPath

import pytest

from unattended_helpers import (NEW, OLD, PROGRAM, describe, key_values,
                                log_blocks, place_installation, read_ini, reg_values,
                                run_ends, same_pixels, seed_system, system_logo, write_bmp)
from test_window import label_differs
from window_ui import ID, Window, launch

OEM = r"Microsoft\Windows\CurrentVersion\OEMInformation"
NT = r"Microsoft\Windows NT\CurrentVersion"
BG = r"Microsoft\Windows\CurrentVersion\Authentication\LogonUI\Background"
HIVE = Path("Windows", "System32", "config", "SOFTWARE")  # under an installation's folder
TARGET = {
    "Manufacturer": "目标厂商", "Model": "T-100", "SupportHours": "7x24", "SupportPhone": "021-1",
    "SupportURL": "http://target.example", "Owner": "目标用户", "Organization": "目标单位",
}
TARGET_LOGO = (30, 150, 90)
NAMES = {"Manufacturer": (OEM, "Manufacturer"), "Model": (OEM, "Model"),
         "SupportHours": (OEM, "SupportHours"), "SupportPhone": (OEM, "SupportPhone"),
         "SupportURL": (OEM, "SupportURL"), "Owner": (NT, "RegisteredOwner"),
         "Organization": (NT, "RegisteredOrganization")}


def hive_text(keys: dict[str, dict[str, str | int]]) -> str:
    """A hive in Wine's registry text format, keys relative to its root."""
    def quoted(text):
        return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'
    lines = ["WINE REGISTRY Version 2", ""]
    for key, values in keys.items():
        lines.append("[" + key.replace("\\", "\\\\") + "] 1700000000")
        for name, value in values.items():
            data = f"dword:{value:08x}" if isinstance(value, int) else quoted(value)
            lines.append(f"{quoted(name)}={data}")
        lines.append("")
    return "\n".join(lines)


def install_windows(root: Path, version: str, product: str, values=TARGET, wow64=True,
                    extra: dict[str, str | int] | None = None,
                    more: dict[str, dict[str, str | int]] | None = None) -> Path:
    """An installed, not running, Windows under root: its hive, its logo, SysWOW64
    when it is 64-bit, and the oobe folder Windows 7 ships."""
    windows = root / "Windows"
    (windows / "System32" / "config").mkdir(parents=True)
    (windows / "System32" / "oobe" / "INFO" / "backgrounds").mkdir(parents=True)
    if wow64:
        (windows / "SysWOW64").mkdir()
    keys = {NT: {"CurrentVersion": version, "ProductName": product, **(extra or {})},
            OEM: {"Logo": "OEMLOGO.BMP"}, BG: {"OEMBackground": 0}}
    for field, (key, name) in NAMES.items():
        keys[key][name] = values[field]
    for key, named in (more or {}).items():
        keys.setdefault(key, {}).update(named)
    if wow64:
        # What 32-bit programs of that Windows see; never what the program edits.
        for key in (OEM, NT):
            keys["Wow6432Node\\" + key] = {name: "32位视图" for k, name in NAMES.values() if k == key}
    (root / HIVE).write_text(hive_text(keys), "utf-8")
    write_bmp(windows / "System32" / "OEMLOGO.BMP", TARGET_LOGO)
    return windows


def held_names(p) -> list[str]:
    """Our hives' names among the keys of HKLM."""
    return re.findall(r"HKEY_LOCAL_MACHINE\\(Tarvik-\d+-\d+)", p.reg("query", "HKLM"))


def hive_values(p, name: str) -> dict[str, str | None]:
    keys = {key: key_values(p, f"HKLM\\{name}\\{key}") for key in (OEM, NT)}
    out = {}
    for field, (key, value) in NAMES.items():
        found = keys[key].get(value.lower())
        out[field] = found[1] if found else None
    return out


def field(data, name):
    return data["by_id"][ID[name]]


def wait_for_window(p, proc, timeout=60):
    """The window of a run whose unattended work failed (or of a window start)."""
    window = Window(p)
    assert window.wait_visible(timeout * 1000), proc.poll()
    return window


# ------------------------------------------------------------------ the window

def test_window_edits_a_windows_7_target_from_a_windows_10_host(make_prefix):
    p = make_prefix("win64", "win10")
    d = p.add_drive("d")
    target = install_windows(d, "6.1", "Windows 7 Ultimate")
    seed_system(p)
    running_logo = system_logo(p).read_bytes()

    window, proc = launch(p, "-TARGET:D:\\", title=r"Tarvik 2.0.17 - D:\Windows")
    assert window.wait_ready(30000)
    data = window.dump()
    window.screenshot("target-win7-on-win10")
    assert data["window"]["text"] == r"Tarvik 2.0.17 - D:\Windows"
    assert label_differs(window, data, "L_OS", r"Windows 7 Ultimate 64bit [6.1] - D:\Windows") == 0
    for key, value in TARGET.items():
        assert field(data, "T_" + key)["text"] == value, key
    # The logon part follows the target (6.1), not the Windows 10 that runs.
    assert all(field(data, n)["enabled"] for n in ("T_LogonUI", "C_CLogonUI", "C_MLogonUI"))

    names = held_names(p)
    assert len(names) == 1, names
    assert hive_values(p, names[0]) == TARGET

    window.set_text("T_Model", "T-200 型")
    window.press("C_CLogonUI")
    window.until(lambda d: field(d, "C_CLogonUI")["check"] == 1, what="the logon part ticked")
    (target / "System32" / "OEMLOGO.BMP").unlink()
    window.press("Command4")
    box = p.messagebox()
    assert box == {"title": "Tarvik", "text": "OEM保存成功！"}, (box, p.messagebox(2000))

    # Read through the real registry, from another process, while the window holds it.
    assert hive_values(p, names[0]) == dict(TARGET, Model="T-200 型")
    assert key_values(p, f"HKLM\\{names[0]}\\{BG}")["oembackground"] == ("REG_DWORD", "0x1")
    write_bmp(d / "ref.bmp", TARGET_LOGO)
    assert same_pixels(target / "System32" / "OEMLOGO.BMP", d / "ref.bmp")
    assert (target / "System32" / "oobe" / "INFO" / "backgrounds" / "backgroundDefault.JPG").exists()
    # The running Windows is untouched.
    assert reg_values(p) == OLD
    assert system_logo(p).read_bytes() == running_logo
    assert not p.host_path(r"C:\windows\system32\oobe\INFO\backgrounds\backgroundDefault.JPG").exists()

    window.click("Command1")  # Exit: the program's end, where no destructor runs
    assert proc.wait(30) == 0
    assert held_names(p) == []


def test_window_shows_a_windows_10_target_from_a_windows_7_host(win64):
    d = win64.add_drive("d")
    install_windows(d, "6.3", "Windows 10 Pro", wow64=False,
                    extra={"CurrentMajorVersionNumber": 10, "CurrentBuild": "19045",
                           "EditionID": "Professional"})
    window, proc = launch(win64, "-TARGET:D:\\", title=r"Tarvik 2.0.17 - D:\Windows")
    assert window.wait_ready(30000)  # the label shows once the splash is gone
    data = window.dump()
    assert label_differs(window, data, "L_OS", r"Windows 10 Pro 32bit [10.0.19045] - D:\Windows") == 0
    assert field(data, "T_Owner")["text"] == TARGET["Owner"]
    # Not a Windows 7 target: no logon part, although Windows 7 runs.
    assert not any(field(data, n)["enabled"] for n in ("T_LogonUI", "C_CLogonUI", "C_MLogonUI"))
    assert len(held_names(win64)) == 1
    window.close()  # the window's own end: the hive goes with its holder
    assert proc.wait(30) == 0
    assert held_names(win64) == []


# ----------------------------------------------------------- the unattended mode

def test_unattended_write_goes_into_the_target_and_its_windows_folder(win64, program):
    d = win64.add_drive("d")
    target = install_windows(d, "6.1", "Windows 7 Ultimate")
    seed_system(win64)
    running_logo = system_logo(win64).read_bytes()
    folder = win64.install(exe=program)
    place_installation(folder)

    run_ends(win64, ["/AUTO", "-BACKUP", "-WRITE", "-TARGET:D:\\"], cwd=folder, program=program)

    # The backup beside the program holds the target's profile and logo.
    backups = list((folder / "OEM" / "Backup").iterdir())
    assert len(backups) == 1
    saved = read_ini(backups[0] / "OEMINFO.INI")
    assert {k: saved[k] for k in TARGET} == TARGET
    write_bmp(folder / "target.bmp", TARGET_LOGO)
    assert same_pixels(backups[0] / "OEMLOGO.BMP", folder / "target.bmp")
    # The files went under D:\Windows, none under the running Windows.
    assert same_pixels(target / "System32" / "OEMLOGO.BMP", folder / "OEMLogo.bmp")
    background = target / "System32" / "oobe" / "INFO" / "backgrounds" / "backgroundDefault.JPG"
    assert background.read_bytes() == (folder / "Back.jpg").read_bytes()
    assert system_logo(win64).read_bytes() == running_logo
    assert reg_values(win64) == OLD
    assert not (folder / "Tarvik_ERR.TXT").exists()
    assert held_names(win64) == []


def logo_is_a_folder(target):
    # The logo's place cannot be held: refused before anything is written.
    (target / "System32" / "OEMLOGO.BMP").unlink()
    (target / "System32" / "OEMLOGO.BMP").mkdir()


def backgrounds_takes_no_file(target):
    # The values and the logo are written, then the picture's folder takes no new
    # file (immutable): what was written is put back.
    folder = target / "System32" / "oobe" / "INFO" / "backgrounds"
    subprocess.run(["chattr", "+i", str(folder)], check=True)
    return lambda: subprocess.run(["chattr", "-i", str(folder)], check=True)


@pytest.mark.parametrize("spoil, number", [(logo_is_a_folder, 5), (backgrounds_takes_no_file, 5)],
                         ids=["logo is a folder", "backgrounds takes no file"])
def test_failed_unattended_write_changes_nothing_and_still_lets_the_hive_go(win64, spoil, number):
    d = win64.add_drive("d")
    target = install_windows(d, "6.1", "Windows 7 Ultimate")
    undo = spoil(target)
    logo = (target / "System32" / "OEMLOGO.BMP")
    logo_before = logo.read_bytes() if logo.is_file() else None
    folder = win64.install()
    place_installation(folder)

    proc = win64.start(PROGRAM, "/AUTO", "-WRITE", "-TARGET:D:\\", cwd=folder)
    try:
        window = wait_for_window(win64, proc)
        names = held_names(win64)
        assert len(names) == 1, names
        assert hive_values(win64, names[0]) == TARGET
        assert key_values(win64, f"HKLM\\{names[0]}\\{BG}") == {"oembackground": ("REG_DWORD", "0x0")}
        if logo_before is not None:
            assert logo.read_bytes() == logo_before
        [block] = log_blocks(folder / "Tarvik_ERR.TXT")
        assert block[1] == r"系统：Windows 7 Ultimate 64bit [6.1] - D:\Windows"
        assert block[5:7] == [f"错误号码：{number}", "错误描述：" + describe(win64, number)], block
        window.close()
        assert proc.wait(30) == number  # the failure's number, for the script
    finally:
        if proc.poll() is None:
            proc.kill()
        if undo:
            undo()
    assert held_names(win64) == []


def test_a_hive_that_cannot_be_unloaded_is_reported_with_its_number(win64):
    """Wine 8 unloads a hive even while another process holds its key open, which
    Windows refuses; here another process unloads it first, so that the window's
    own unload fails."""
    d = win64.add_drive("d")
    install_windows(d, "6.1", "Windows 7 Ultimate")
    window, proc = launch(win64, "-TARGET:D:\\", title=r"Tarvik 2.0.17 - D:\Windows")
    try:
        assert window.wait_ready(30000)
        [name] = held_names(win64)
        win64.drive("unload_hive", name)
        assert held_names(win64) == []
        window.close()
        code = proc.wait(30)
    finally:
        if proc.poll() is None:
            proc.kill()
    [block] = log_blocks(win64.host_path(r"C:\Tarvik") / "Tarvik_ERR.TXT")
    assert block[1] == r"系统：Windows 7 Ultimate 64bit [6.1] - D:\Windows", block
    number = int(block[5].removeprefix("错误号码："))
    assert number != 0 and code == number & 0xFF, (code, block)
    assert block[6].startswith(f"错误描述：无法卸载目标的注册表 HKEY_LOCAL_MACHINE\\{name}："), block

    # At the program's end (Exit after a failed unattended run): the failure the
    # run had stays the exit code, and the unload's is logged after it.
    log = win64.host_path(r"C:\Tarvik") / "Tarvik_ERR.TXT"
    log.unlink()
    folder = win64.host_path(r"C:\Tarvik")
    proc = win64.start(PROGRAM, "/AUTO", "-DEL", "-TARGET:D:\\", cwd=folder)
    try:
        window = wait_for_window(win64, proc)  # -DEL found nothing to delete
        assert window.wait_ready(30000)
        [name] = held_names(win64)
        win64.drive("unload_hive", name)
        window.click("Command1")
        assert proc.wait(30) == 2
    finally:
        if proc.poll() is None:
            proc.kill()
    *deletions, second = log_blocks(log)
    assert [d[5] for d in deletions] == ["错误号码：2"] * 3, deletions
    assert second[6].startswith(f"错误描述：无法卸载目标的注册表 HKEY_LOCAL_MACHINE\\{name}："), second


def hold_open(p, path: str) -> subprocess.Popen:
    """Another Wine process with the file open for appending, as Windows holds a
    loaded hive; returns once the file is open."""
    proc = subprocess.Popen(p.command("cmd", "/c", f"set /p x= >> {path}"), env=p.env,
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    host = str(p.path / "drive_d" / HIVE)
    deadline = time.time() + 60
    while time.time() < deadline:
        for fd_dir in Path("/proc").glob("[0-9]*/fd"):
            try:
                if any(os.readlink(fd) == host for fd in fd_dir.iterdir()):
                    return proc
            except OSError:
                continue
        time.sleep(0.2)
    proc.kill()
    raise AssertionError("cmd never opened the hive")


def test_targets_that_cannot_be_opened_are_refused_and_nothing_is_written(win64):
    d = win64.add_drive("d")
    target = install_windows(d, "6.1", "Windows 7 Ultimate")
    hive = (d / HIVE).read_bytes()
    logo = (target / "System32" / "OEMLOGO.BMP").read_bytes()
    running = reg_values(win64)
    folder = win64.install()
    place_installation(folder)
    log = folder / "Tarvik_ERR.TXT"

    def refused(args, number, says):
        log.unlink(missing_ok=True)
        run_ends(win64, ["/AUTO", "-WRITE", *args], cwd=folder, exit_code=number)
        [block] = log_blocks(log)
        assert block[5] == f"错误号码：{number}", block
        assert says in block[6], block
        assert held_names(win64) == []
        assert (target / "System32" / "OEMLOGO.BMP").read_bytes() == logo
        return block

    # A folder without an installed Windows.
    (win64.path / "drive_d" / "empty" / "Windows").mkdir(parents=True)
    block = refused([r"-TARGET:D:\empty"], 2, r"D:\empty\Windows\System32\config\SOFTWARE")
    assert block[1] == r"系统：D:\empty\Windows"
    # A folder that is not a full path.
    block = refused(["-TARGET:empty"], 1101, "empty")
    assert block[1].startswith("系统：") and "[6.1]" in block[1]
    # A hive that another process holds open, as Windows holds a loaded one.
    holder = hold_open(win64, r"D:\Windows\System32\config\SOFTWARE")
    try:
        refused(["-TARGET:D:\\"], 32, "已被其他程序加载或打开")
    finally:
        holder.communicate(b"\r\n", timeout=30)
    # A hive Wine cannot read: its failed load leaves a key behind, which goes too.
    (d / HIVE).write_bytes(b"regf" + bytes(4092))
    refused(["-TARGET:D:\\"], 1017, "无法加载目标的注册表")
    (d / HIVE).write_bytes(hive)

    # In the window a message says so, and the program ends.
    proc = win64.start(PROGRAM, r"-TARGET:D:\empty", cwd=folder)
    box = win64.messagebox()
    assert box and box["title"] == "Tarvik", box
    assert r"D:\empty\Windows\System32\config\SOFTWARE" in box["text"]
    assert proc.wait(30) == 2
    assert reg_values(win64) == running
    assert (d / HIVE).read_bytes() == hive


def test_a_32_bit_host_reads_a_32_bit_target(win32):
    d = win32.add_drive("d")
    install_windows(d, "6.1", "Windows 7 Home Basic", wow64=False)
    folder = win32.install()
    proc = win32.start(PROGRAM, "/AUTO", "-BACKUP", "-DEL", "-TARGET:D:\\", cwd=folder)
    try:
        window = wait_for_window(win32, proc)  # -DEL found nothing to delete
        window.close()
        assert proc.wait(30) == 2
    finally:
        if proc.poll() is None:
            proc.kill()
    blocks = log_blocks(folder / "Tarvik_ERR.TXT")
    assert len(blocks) == 3  # one for each installation file
    block = blocks[0]
    assert block[1] == r"系统：Windows 7 Home Basic 32bit [6.1] - D:\Windows"
    [backup] = list((folder / "OEM" / "Backup").iterdir())
    saved = read_ini(backup / "OEMINFO.INI")
    assert {k: saved[k] for k in TARGET} == TARGET
    assert held_names(win32) == []


# ------------------------------------------------- paths that the target's hive names

CSP = r"Microsoft\Windows\CurrentVersion\PersonalizationCSP"
ELEVEN = {"CurrentMajorVersionNumber": 10, "CurrentBuild": "22631", "EditionID": "Enterprise"}
SECRET_LOGO = (200, 20, 20)


def plant_secrets(*folders: Path) -> None:
    """A private logo and an admin-only file in each of these folders."""
    for host in folders:
        host.mkdir(parents=True, exist_ok=True)
        write_bmp(host / "private.bmp", SECRET_LOGO)
        (host / "admin-only.txt").write_text("只有管理员可读的内容")


def file_trace(result) -> str:
    return result.stderr.decode("utf-8", "replace")


@pytest.mark.parametrize("case", ["outside", "share", "way up"])
def test_a_targets_values_never_name_a_file_outside_it(win64, case):
    d = win64.add_drive("d")
    e = win64.add_drive("e")
    logo, lock, target = {
        # This machine's C: is not the target's; E: is not the target's at all.
        "outside": (r"C:\secret\private.bmp", r"E:\secret\admin-only.txt", "D:\\"),
        "share": (r"\\tarvikhost\share\private.bmp", r"\\tarvikhost\share\admin-only.txt", "D:\\"),
        # Up and out of a target in a mount folder.
        "way up": (r"..\..\..\secret\private.bmp", r"C:\Windows\..\..\secret\admin-only.txt",
                   r"D:\mount"),
    }[case]
    root = d / "mount" if case == "way up" else d
    root.mkdir(exist_ok=True)
    install_windows(root, "6.3", "Windows 10 Enterprise", extra=ELEVEN,
                    more={OEM: {"Logo": logo},
                          CSP: {"LockScreenImagePath": lock, "LockScreenImageStatus": 1}})
    # Beside the target in a mount folder, D:\secret is not the target's either.
    plant_secrets(win64.host_path(r"C:\secret"), e / "secret", *([d / "secret"] if case == "way up" else []))
    folder = win64.install()

    result = run_ends(win64, ["/AUTO", "-BACKUP", f"-TARGET:{target}"], cwd=folder)

    [backup] = list((folder / "OEM" / "Backup").iterdir())
    assert read_ini(backup / "OEMINFO.INI")["OEMBackground"] == "0"
    assert not (backup / "BACK.JPG").exists()
    write_bmp(folder / "secret.bmp", SECRET_LOGO)
    assert not same_pixels(backup / "OEMLOGO.BMP", folder / "secret.bmp")
    assert not (folder / "Tarvik_ERR.TXT").exists()
    assert held_names(win64) == []


def test_no_share_that_a_value_names_is_ever_opened(win64):
    """Under Wine's file trace: neither a target's nor the running Windows's share."""
    d = win64.add_drive("d")
    share = r"\\tarvikhost\share"
    install_windows(d, "6.3", "Windows 10 Enterprise", extra=ELEVEN,
                    more={OEM: {"Logo": share + r"\private.bmp"},
                          CSP: {"LockScreenImagePath": share + r"\lock.jpg", "LockScreenImageStatus": 1}})
    win64.seed_host("Windows 10 Enterprise", 10, "19045", "Enterprise")
    doubled = share.replace("\\", "\\\\")
    win64.reg_import({"HKLM\\SOFTWARE\\" + OEM: [f'"Logo"="{doubled}\\\\running.bmp"'],
                      "HKLM\\SOFTWARE\\" + CSP: [f'"LockScreenImagePath"="{doubled}\\\\running.jpg"',
                                                '"LockScreenImageStatus"=dword:00000001']})
    folder = win64.install()
    trace = {"WINEDEBUG": "+file"}
    for args in (["/AUTO", "-BACKUP", "-TARGET:D:\\"], ["/AUTO", "-BACKUP"]):
        result = win64.wine(PROGRAM, *args, cwd=folder, env=trace, timeout=120)
        assert result.returncode == 0, (args, file_trace(result)[-2000:])
        text = file_trace(result)
        # The trace does name the files it opens, so an open of the share would be there.
        assert "oeminfo.ini" in text.lower(), text[-2000:]
        opened = [line for line in text.splitlines() if "tarvikhost" in line.lower()]
        assert opened == [], (args, opened[:5])
    for backup in (folder / "OEM" / "Backup").iterdir():
        assert not (backup / "BACK.JPG").exists()


# ------------------------------------------------------- links on a target's path

LEVELS = [Path("Windows"), Path("Windows", "System32"), Path("Windows", "System32", "config"),
          Path("Windows", "System32", "oobe"), Path("Windows", "System32", "oobe", "INFO"),
          Path("Windows", "System32", "oobe", "INFO", "backgrounds")]


@pytest.mark.parametrize("level", LEVELS, ids=[str(level) for level in LEVELS])
def test_a_link_at_any_level_of_a_targets_path_is_refused(win64, level):
    d = win64.add_drive("d")
    install_windows(d, "6.1", "Windows 7 Ultimate")
    hive = (d / HIVE).read_bytes()
    # The folder moves elsewhere and a Unix link (a reparse point to Wine) takes its place.
    elsewhere = d / "elsewhere"
    (d / level).rename(elsewhere)
    (d / level).symlink_to(elsewhere, target_is_directory=True)
    before = sorted(str(f.relative_to(elsewhere)) for f in elsewhere.rglob("*"))
    folder = win64.install()
    place_installation(folder)  # ChangeBack=1, OEMBackground=1: the logon picture is written

    run_ends(win64, ["/AUTO", "-QUIET", "-WRITE", "-TARGET:D:\\"], cwd=folder, exit_code=1005)

    [block] = log_blocks(folder / "Tarvik_ERR.TXT")
    assert block[5] == "错误号码：1005", block
    assert sorted(str(f.relative_to(elsewhere)) for f in elsewhere.rglob("*")) == before
    if level in LEVELS[:3]:
        assert ("D:\\" + str(PureWindowsPath(level))) in block[6], block
        assert (elsewhere / "System32" / "OEMLOGO.BMP" if level == LEVELS[0] else d / HIVE).exists()
    assert held_names(win64) == []
    assert (d / HIVE).read_bytes() == hive


# ------------------------------------------------------------------ a Windows PE

PE_D = dict(TARGET, Manufacturer="甲厂商")
PE_E = dict(TARGET, Manufacturer="乙厂商")


@pytest.fixture
def pe(win64):
    """A Windows PE with an installed Windows on D: and on E:, and what would look
    like one in the running Windows's own folder."""
    d = win64.add_drive("d")
    e = win64.add_drive("e")
    install_windows(d, "6.1", "Windows 7 Ultimate", PE_D)
    install_windows(e, "6.3", "Windows 10 Pro", PE_E,
                    extra={"CurrentMajorVersionNumber": 10, "CurrentBuild": "26100", "EditionID": "Professional"})
    for system in (win64.system32, win64.syswow64):
        (system / "config").mkdir(exist_ok=True)
        (system / "config" / "SOFTWARE").write_text(hive_text({NT: {"CurrentVersion": "6.1"}}))
    win64.reg_add_key(r"HKLM\SYSTEM\CurrentControlSet\Control\MiniNT")
    folder = win64.install()
    return win64, folder, d, e


def test_pe_with_several_installations_asks_in_the_window_and_fails_unattended(pe):
    p, folder, d, e = pe
    run_ends(p, ["/AUTO", "-BACKUP"], cwd=folder, exit_code=1104)
    [block] = log_blocks(folder / "Tarvik_ERR.TXT")
    assert block[5] == "错误号码：1104"
    assert r"D:\Windows、E:\Windows" in block[6], block[6]
    assert not (folder / "OEM").exists()

    p.reg("add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f")
    proc = p.start(PROGRAM, cwd=folder)
    try:
        deadline = time.time() + 60
        while time.time() < deadline:
            seen = subprocess.run(["xwininfo", "-display", p.display.name, "-name", "Tarvik"],
                                  capture_output=True, text=True)
            if "IsViewable" in seen.stdout:
                break
            time.sleep(0.2)
        shot = Window(p).screenshot("target-pe-chooser")
        print("chooser screenshot:", shot)
        box = p.messagebox()  # presses OK: the entry selected, the first
        assert box == {"title": "Tarvik", "text": "找到 2 个已安装的 Windows，请选择要修改的一个："}, box
        window = wait_for_window(p, proc)
        data = window.dump()
        assert data["window"]["text"] == r"Tarvik 2.0.17 - D:\Windows"
        assert field(data, "T_Manufacturer")["text"] == PE_D["Manufacturer"]
        window.close()
        assert proc.wait(30) == 0
    finally:
        if proc.poll() is None:
            proc.kill()
    assert held_names(p) == []


def test_pe_passes_over_a_software_file_that_is_not_a_hive(pe):
    p, folder, d, e = pe
    (e / HIVE).write_bytes(b"")  # a decoy: the name without a hive
    run_ends(p, ["/AUTO", "-BACKUP"], cwd=folder)
    [backup] = list((folder / "OEM" / "Backup").iterdir())
    assert read_ini(backup / "OEMINFO.INI")["Manufacturer"] == PE_D["Manufacturer"]
    assert not (folder / "Tarvik_ERR.TXT").exists()
    assert held_names(p) == []


def test_pe_takes_the_one_installation_and_says_when_there_is_none(pe):
    p, folder, d, e = pe
    (e / HIVE).unlink()
    run_ends(p, ["/AUTO", "-BACKUP"], cwd=folder)
    [backup] = list((folder / "OEM" / "Backup").iterdir())
    assert read_ini(backup / "OEMINFO.INI")["Manufacturer"] == PE_D["Manufacturer"]
    assert not (folder / "Tarvik_ERR.TXT").exists()

    (d / HIVE).unlink()
    run_ends(p, ["/AUTO", "-WRITE"], cwd=folder, exit_code=1103)
    [block] = log_blocks(folder / "Tarvik_ERR.TXT")
    assert block[5] == "错误号码：1103"
    proc = p.start(PROGRAM, cwd=folder)
    box = p.messagebox()
    assert box and "没有已安装的 Windows" in box["text"], box
    assert proc.wait(30) == 1103 & 0xFF
    assert held_names(p) == []
