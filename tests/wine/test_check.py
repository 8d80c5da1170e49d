"""/AUTO -CHECK under Wine, as a management system runs it: Tarvik64.exe with its
standard output redirected, on a Windows 7, a Windows 11 Pro and a Windows 11
Enterprise host (one prefix each, shared by the table of cases and branded again
by -WRITE before each) and on an offline Windows 7 target. Every run of -CHECK is
watched: the file tree of the prefix does not change, and the registry calls it
makes change nothing that the same program's start alone (/AUTO) does not."""

from __future__ import annotations

import os
import re
from pathlib import Path

import pytest

import winehost
from test_target import BG, HIVE, NT, OEM, hive_text, install_windows
from unattended_helpers import (NEW, NT_KEY, OEM_KEY, OLD_LOGO, log_blocks,
                                place_installation, program_path, seed_system, system_logo,
                                write_bmp, write_jpg)

PROGRAM = "Tarvik64"
POLICY_KEY = r"HKLM\SOFTWARE\Policies\Microsoft\Windows\System"
CSP_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\PersonalizationCSP"
LOGO = r"C:\windows\SYSTEM32\OEMLOGO.BMP"
WIN7_PICTURE = r"C:\windows\System32\oobe\INFO\backgrounds\backgroundDefault.JPG"
LOCK_PICTURE = r"C:\windows\System32\oobe\INFO\backgrounds\backgroundDefault.jpg"
MATCH = "相同：本机已带有此配置\r\n"
# What changes the registry, as Wine's trace+reg channel shows it.
CHANGE = re.compile(r"trace:reg:(NtSetValueKey|NtDeleteValueKey|NtDeleteKey|NtCreateKey|NtRenameKey)"
                    r" \([^,]*,L\"([^\"]*)\"")


def tree(*roots: Path) -> dict[str, tuple[int, int]]:
    out = {}
    for root in roots:
        for folder, dirs, files in os.walk(root):
            for name in dirs + files:
                path = os.path.join(folder, name)
                st = os.lstat(path)
                out[path] = (st.st_size, st.st_mtime_ns)
    return out


def changes(stderr: bytes) -> set[tuple[str, str]]:
    # NtCreateKey opens a key that is there as well: Wine's user32 and ole32 open
    # theirs so (Control Panel\Colors, Software\Classes) when they start. Every
    # key that the program may make is below SOFTWARE\Microsoft or SOFTWARE\Policies\Microsoft.
    return {(call, key) for call, key in CHANGE.findall(stderr.decode("latin-1"))
            if call != "NtCreateKey" or "microsoft" in key.lower()}


class Host:
    """One prefix, branded by -WRITE from C:\\Tarvik, and the runs of Tarvik64.exe on it."""

    def __init__(self, p, kind: str, args: tuple[str, ...] = (), roots: tuple[Path, ...] = ()):
        self.p, self.kind, self.args = p, kind, args
        self.folder = p.host_path(r"C:\Tarvik")
        self.roots = (p.path / "drive_c", *roots)
        self.started = None  # what Wine alone changes in the registry

    def run(self, *switches: str, trace: bool = False):
        env = {"WINEDEBUG": "trace+reg"} if trace else None
        return self.p.wine(program_path(PROGRAM), "/AUTO", "-QUIET", *switches, *self.args,
                           cwd=self.folder, env=env)

    def write(self) -> None:
        result = self.run("-WRITE")
        assert result.returncode == 0, result.stderr[-2000:]

    def files(self, failing: bool) -> dict[str, tuple[int, int]]:
        """The tree; a failing run's log entry aside (it is looked at by itself)."""
        found = tree(*self.roots)
        if failing:
            found.pop(str(self.folder / "Tarvik_ERR.TXT"), None)
            found.pop(str(self.folder))
        return found

    def check(self, *more: str, failing: bool = False) -> tuple[int, str]:
        """-CHECK, required to have written nothing."""
        if self.started is None:
            # Wine's own writes: a program's start, and a start of its user32 (the
            # keyboard layout it preloads), which the comparison of pictures loads.
            user32 = self.p.wine(self.p.tool("msgbox"), "0", env={"WINEDEBUG": "trace+reg"})
            self.started = changes(self.run(trace=True).stderr) | changes(user32.stderr)
        before = self.files(failing)
        result = self.run("-CHECK", *more, trace=True)
        assert self.files(failing) == before
        made = changes(result.stderr) - self.started
        assert made == set(), made
        return result.returncode, result.stdout.decode("utf-8")


HOSTS = ["win7", "win11pro", "win11ent"]
# The cases that only Windows 7 shows take its prefix, the one the table uses.
ON_WINDOWS_7 = pytest.mark.parametrize("host", ["win7"], indirect=True)


@pytest.fixture(scope="module", params=HOSTS)
def host(request):
    with winehost.prefix("win64", request.param, display=True) as p:
        # Windows 10 has oobe, seldom oobe\INFO
        seed_system(p, backgrounds_folder=request.param == "win7")
        place_installation(p.install(exe=PROGRAM))
        yield Host(p, request.param)


def reg_text(p, key: str, name: str, value: str) -> None:
    p.reg_add(key, name, "REG_SZ", value)


def reg_remove(p, key: str, name: str) -> None:
    p.reg("delete", key, "/v", name, "/f", "/reg:64", check=False)


def replace_picture(p) -> None:
    path = p.host_path(LOCK_PICTURE)
    path.parent.mkdir(parents=True, exist_ok=True)
    write_jpg(path, (1, 2, 3))


# (what is changed by hand, how, the line it gives per host; None: it still matches)
CASES = [
    ("as written", lambda p: None, {}),
    ("model", lambda p: reg_text(p, OEM_KEY, "Model", "Old-1"),
     {"*": "Model\tOld-1\tMX-2000"}),
    ("owner", lambda p: reg_text(p, NT_KEY, "RegisteredOwner", "旧用户"),
     {"*": "RegisteredOwner\t旧用户\t装机用户"}),
    ("organization removed", lambda p: reg_remove(p, NT_KEY, "RegisteredOrganization"),
     {"*": "RegisteredOrganization\t（无）\t某某科技"}),
    ("support provider", lambda p: reg_text(p, OEM_KEY, "SupportProvider", "别家"),
     {"win11pro": "SupportProvider\t别家\t联想电脑", "win11ent": "SupportProvider\t别家\t联想电脑"}),
    ("logo replaced", lambda p: write_bmp(system_logo(p), OLD_LOGO), {"*": LOGO + "\t"}),
    ("picture replaced", replace_picture,
     {"win7": WIN7_PICTURE + "\t", "win11ent": LOCK_PICTURE + "\t"}),
    ("policy removed", lambda p: (reg_remove(p, POLICY_KEY, "UseOEMBackground"),
                                  reg_remove(p, CSP_KEY, "LockScreenImageStatus")),
     {"win7": "UseOEMBackground\t（无）\t1", "win11ent": "LockScreenImageStatus\t（无）\t1"}),
]


@pytest.mark.parametrize("name,change,lines", CASES, ids=[c[0] for c in CASES])
def test_a_branded_host_matches_and_each_change_by_hand_is_one_line(host, name, change, lines):
    host.write()  # branded again, whatever the case before changed
    change(host.p)
    line = lines.get(host.kind, lines.get("*"))
    code, out = host.check()
    if line is None:
        assert (code, out) == (0, MATCH)
    else:
        assert code == 1, out
        assert out.startswith(line) and out.endswith("\r\n") and out.count("\n") == 1, out
    assert not (host.folder / "Tarvik_ERR.TXT").exists()


@ON_WINDOWS_7
def test_a_picture_that_write_refuses_fails_check_with_the_same_number(host):
    """Windows 7 takes only a JPEG, and makes one of anything else: a file that is no
    picture is refused by both, with the decoder's number in the log."""
    back = host.folder / "Back.jpg"
    saved = back.read_bytes()
    log = host.folder / "Tarvik_ERR.TXT"
    try:
        back.write_bytes(b"no picture at all" * 10)
        written = host.run("-WRITE").returncode
        log.unlink()
        code, out = host.check(failing=True)
        assert code == written and code not in (0, 1), (code, out)
        assert out == ""
        (block,) = log_blocks(log)
        # Wine passes on the exit code's low byte.
        number = int(block[5].removeprefix("错误号码："))
        assert number & 0xFF == code and number not in (0, 1), block
    finally:
        back.write_bytes(saved)
        log.unlink(missing_ok=True)


@ON_WINDOWS_7
def test_combined_with_a_switch_that_works_it_is_refused_with_87(host):
    log = host.folder / "Tarvik_ERR.TXT"
    for other in ("-WRITE", "-BACKUP", "-DEL", "-XML"):
        assert host.check(other, failing=True) == (87, ""), other
        assert log_blocks(log)[-1][5] == "错误号码：87"
        log.unlink()


def test_an_offline_windows_7_target_is_checked_in_its_hive_and_folder(win64):
    """Wine never writes a loaded hive back, so the target is branded by hand: the
    files by -WRITE, the hive as -WRITE leaves it."""
    p = win64
    w = p.add_drive("w")
    windows = install_windows(w, "6.1", "Windows 7 Ultimate")
    seed_system(p)
    folder = p.install(exe=PROGRAM)
    place_installation(folder)
    h = Host(p, "target", ("-TARGET:W:\\",), (w,))
    h.write()

    def brand(**changed):
        values = {k: NEW[k] for k in ("Manufacturer", "Model", "SupportHours", "SupportPhone", "SupportURL")}
        keys = {NT: {"CurrentVersion": "6.1", "ProductName": "Windows 7 Ultimate",
                     "RegisteredOwner": NEW["Owner"], "RegisteredOrganization": NEW["Organization"]},
                OEM: {"logo": "OEMLOGO.BMP", **values}, BG: {"OEMBackground": 1},
                r"Policies\Microsoft\Windows\System": {"UseOEMBackground": 1}}
        keys[OEM].update(changed)
        (w / HIVE).write_text(hive_text(keys), "utf-8")

    brand()
    assert h.check() == (0, MATCH)
    brand(Model="T-100")
    assert h.check() == (1, "Model\tT-100\tMX-2000\r\n")
    brand()
    write_bmp(windows / "System32" / "OEMLOGO.BMP", OLD_LOGO)
    code, out = h.check()
    # The target's files are named where they are on this machine.
    assert code == 1 and out.startswith("W:\\Windows\\SYSTEM32\\OEMLOGO.BMP\t"), out


@ON_WINDOWS_7
def test_the_watch_sees_what_write_changes(host):
    """The proof above can fail: -WRITE's own writes are seen by it."""
    host.check()  # the start alone, traced once
    reg_text(host.p, OEM_KEY, "Model", "Old-1")
    before = tree(*host.roots)
    made = changes(host.run("-WRITE", trace=True).stderr) - host.started
    assert ("NtSetValueKey", "Model") in made, made
    assert tree(*host.roots) != before


@ON_WINDOWS_7
def test_a_fitted_picture_and_a_drawn_logo_are_compared_as_written(host):
    """Windows 7 takes a JPEG only: a PNG is written as the JPEG made of it for the
    screen, and a logo of another size is drawn; -CHECK makes both again, in memory,
    and finds the same bytes (Wine's encoder gives the same bytes for the same input)."""
    from PIL import Image
    back, logo = host.folder / "Back.jpg", host.folder / "OEMLogo.bmp"
    saved = back.read_bytes(), logo.read_bytes()
    try:
        image = Image.new("RGB", (300, 200), (10, 160, 10))
        for x in range(0, 300, 7):
            image.putpixel((x, x % 200), (250, 250, 0))
        image.save(back, "PNG")
        Image.new("RGB", (200, 60), (200, 30, 30)).save(logo, "JPEG")
        host.write()
        written = host.p.host_path(WIN7_PICTURE).read_bytes()
        assert written[:2] == b"\xff\xd8" and written != back.read_bytes()
        assert host.check() == (0, MATCH)
    finally:
        back.write_bytes(saved[0])
        logo.write_bytes(saved[1])


@pytest.mark.parametrize("host", ["win7", "win11ent"], indirect=True)
def test_the_built_in_picture_drawn_again_is_the_one_written(host):
    """Without Back.jpg the built-in picture is drawn and encoded: -CHECK draws and
    encodes it again and finds the bytes -WRITE wrote."""
    back = host.folder / "Back.jpg"
    saved = back.read_bytes()
    try:
        back.unlink()
        host.write()
        written = host.p.host_path(WIN7_PICTURE if host.kind == "win7" else LOCK_PICTURE).read_bytes()
        assert written[:2] == b"\xff\xd8" and written != saved
        assert host.check() == (0, MATCH)
    finally:
        back.write_bytes(saved)
        host.write()
