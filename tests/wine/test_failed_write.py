"""A -WRITE that fails changes nothing: under Wine, Tarvik.exe's unattended run
with a refused input, a key that refuses values and a disk that fills up while the
logo is written. Each leaves the native registry keys the program writes and the
files it writes byte for byte as they were, fails with a logged number, and an
installation script can read the exit code as "not done, nothing changed"."""

from __future__ import annotations

import os
import shutil
import re
import subprocess

import pytest

import winehost
from test_full_medium import leave_free
from test_metafiles import png
from unattended_helpers import (BG_KEY, NEW, NT_KEY, OEM_KEY, log_blocks, place_installation, seed_system,
                                write_ini)

POLICY_KEY = r"HKLM\SOFTWARE\Policies\Microsoft\Windows\System"
# In the order the apply writes them.
KEYS = [OEM_KEY, NT_KEY, BG_KEY, POLICY_KEY]


def key_dump(p) -> dict[str, list[str] | None]:
    """Every value of each key as `reg query` prints it (name, type and data), or None
    for a key that is not there."""
    dump: dict[str, list[str] | None] = {}
    for key in KEYS:
        result = p.wine("reg", "query", key, "/reg:64")
        text = result.stdout.decode("cp936", "replace")
        dump[key] = (sorted(line.strip() for line in text.splitlines() if re.match(r"^\s+\S.*\sREG_", line))
                     if result.returncode == 0 else None)
    return dump


def file_dump(p) -> dict[str, bytes | None]:
    """The logo and everything below oobe: each file's bytes, each folder as None."""
    system32 = p.system32
    out: dict[str, bytes | None] = {}
    logo = system32 / "OEMLOGO.BMP"
    out["OEMLOGO.BMP"] = logo.read_bytes() if logo.exists() else b"<missing>"
    oobe = system32 / "oobe"
    for root, folders, files in os.walk(oobe):
        for name in folders:
            out[os.path.relpath(os.path.join(root, name), system32)] = None
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, system32)] = f.read()
    return out


def snapshot(p):
    return key_dump(p), file_dump(p)


def snapshot_before(p):
    """The snapshot to compare with, which must hold the system's own values: a dump
    that reads nothing proves nothing."""
    keys, files = snapshot(p)
    assert any("旧厂商" in line for line in keys[OEM_KEY] or []), keys
    assert files["OEMLOGO.BMP"].startswith(b"BM"), files.keys()
    return keys, files


def run_fails(p, folder) -> list[str]:
    """An unattended -WRITE that must fail: gives its one log block."""
    log = folder / "Tarvik_ERR.TXT"
    log.unlink(missing_ok=True)
    result = p.wine(r"C:\Tarvik\Tarvik.exe", "/AUTO", "-QUIET", "-WRITE", cwd=folder, timeout=90)
    [block] = log_blocks(log)
    number = int(block[5].split("：", 1)[1])
    assert number != 0 and result.returncode == number & 0xFF, (block, result.returncode)
    return block


def seed(p, folder) -> None:
    """The system of every case: its own values in every key the apply writes, its logo
    and logon picture, a picture of a screen's size that the apply would remove."""
    seed_system(p)
    p.reg_add(POLICY_KEY, "Other", "REG_DWORD", "7")
    p.reg_delete(POLICY_KEY, "UseOEMBackground")
    backgrounds = p.host_path(r"C:\windows\system32\oobe\INFO\backgrounds")
    (backgrounds / "backgroundDefault.jpg").write_bytes(b"\xff\xd8 the old picture")
    (backgrounds / "background1024x768.jpg").write_bytes(b"\xff\xd8 sized")
    for name in os.listdir(folder):
        if name != "Tarvik.exe":
            (folder / name).unlink()
    place_installation(folder)


def linked_back(folder):
    os.link(folder / "Back.jpg", folder / "second name.jpg")


def undecodable_logo(folder):
    (folder / "OEMLogo.bmp").write_bytes(b"BM" + b"not a bitmap" * 100)


def back_over_the_pixel_limit(folder):
    # 8000 x 8000 claimed: over the limit of pixels the program decodes.
    (folder / "Back.jpg").write_bytes(png(8000, 8000, rows=16))


def undecodable_large_back(folder):
    # Over 256 KB, so it must be fitted, and nothing in it decodes.
    (folder / "Back.jpg").write_bytes(b"\xff\xd8\xff\xe0" + os.urandom(400 * 1024))


def missing_key(folder):
    write_ini(folder / "Instal.INI", NEW, drop="Organization")


REFUSALS = {
    "a linked Back.jpg": (linked_back, "错误号码：1005"),
    "an undecodable logo": (undecodable_logo, None),
    "a logon picture over the pixel limit": (back_over_the_pixel_limit, None),
    "an undecodable 400 KB logon picture": (undecodable_large_back, None),
    "a missing Instal.INI key": (missing_key, "错误号码：1004"),
}


@pytest.fixture(scope="module")
def shared():
    """One prefix for the refusals: each case seeds the system again first."""
    with winehost.prefix("win64", "win7", display=True) as p:
        folder = p.install()
        yield p, folder


@pytest.mark.parametrize("case", REFUSALS)
def test_a_refused_input_changes_nothing(shared, case):
    p, folder = shared
    seed(p, folder)
    spoil, number = REFUSALS[case]
    spoil(folder)
    before = snapshot_before(p)
    block = run_fails(p, folder)
    if number:
        assert block[5] == number, block
    assert snapshot(p) == before


@pytest.mark.parametrize("denied", KEYS)
def test_a_key_that_refuses_values_changes_nothing(make_prefix, denied):
    """At each position of the write order: the key's DACL denies setting values."""
    p = make_prefix("win64", "win7")
    folder = p.install()
    seed(p, folder)
    out = p.drive(deny_key=denied[5:])
    assert out[0] == {"step": "deny_key", "ok": True}, list(out)
    before = snapshot_before(p)
    block = run_fails(p, folder)
    assert block[5:7] == ["错误号码：70", "错误描述：写入注册表时出错！"], block
    assert snapshot(p) == before


def test_a_disk_that_fills_up_while_the_logo_is_written_changes_nothing(make_prefix):
    """System32 on a small tmpfs of its own (every entry but the logo and oobe a link
    to the prefix's own): the values are written, then the logo's temporary finds no room,
    and the values are put back."""
    p = make_prefix("win64", "win7")
    folder = p.install()
    seed(p, folder)
    system32 = p.system32
    real = system32.with_name("system32.real")
    p.kill()
    system32.rename(real)
    system32.mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", str(system32)], check=True)
    try:
        for name in os.listdir(real):
            if name == "OEMLOGO.BMP":
                (system32 / name).write_bytes((real / name).read_bytes())
            elif name.lower() == "oobe":
                # A folder link on the logon picture's way would be refused (1005).
                shutil.copytree(real / name, system32 / name, symlinks=True)
            else:
                (system32 / name).symlink_to(real / name)
        before = snapshot_before(p)
        # Less room than the 120 x 120 bitmap's temporary needs.
        leave_free(system32, 12)
        block = run_fails(p, folder)
        assert block[5] == "错误号码：112", block
        (system32 / "filler.bin").unlink()
        assert snapshot(p) == before
    finally:
        p.kill()
        subprocess.run(["umount", "-l", str(system32)], check=False)
        system32.rmdir()
        real.rename(system32)
