"""Shared set-up of the unattended-mode and catalogue tests: a system with known
OEM values, profile files in the ANSI code page, small pictures, and running
Tarvik.exe with a given current folder."""

from __future__ import annotations

import json
import re
import shutil
import subprocess
import time
from pathlib import Path

from PIL import Image

OEM_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\OEMInformation"
NT_KEY = r"HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion"
BG_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Authentication\LogonUI\Background"
PROGRAM = r"C:\Tarvik\Tarvik.exe"
RULE = "-" * 76

# The system before any run, and a profile of a PC builder.
OLD = {
    "Manufacturer": "旧厂商", "Model": "Old-1", "SupportHours": "8-17", "SupportPhone": "010-1",
    "SupportURL": "http://old.example", "Owner": "旧用户", "Organization": "旧单位",
}
NEW = {
    "Manufacturer": "联想电脑", "Model": "MX-2000", "SupportHours": "周一至周五 9:00-18:00",
    "SupportPhone": "400-800-8888", "SupportURL": "http://www.example.cn", "Owner": "装机用户",
    "Organization": "某某科技", "ChangeBack": "1", "OEMBackground": "1",
}
REG_NAMES = {"Manufacturer": (OEM_KEY, "Manufacturer"), "Model": (OEM_KEY, "Model"),
             "SupportHours": (OEM_KEY, "SupportHours"), "SupportPhone": (OEM_KEY, "SupportPhone"),
             "SupportURL": (OEM_KEY, "SupportURL"), "Owner": (NT_KEY, "RegisteredOwner"),
             "Organization": (NT_KEY, "RegisteredOrganization")}

OLD_LOGO = (20, 40, 200)
NEW_LOGO = (200, 30, 30)


def write_bmp(path: Path, colour: tuple[int, int, int], size=(120, 120)) -> None:
    image = Image.new("RGB", size, colour)
    # A corner mark, so that a flipped or shifted copy does not compare equal.
    for x in range(10):
        for y in range(10):
            image.putpixel((x, y), (255, 255, 0))
    image.save(path, "BMP")


def write_jpg(path: Path, colour: tuple[int, int, int]) -> bytes:
    Image.new("RGB", (64, 48), colour).save(path, "JPEG")
    return path.read_bytes()


def same_pixels(a: Path, b: Path) -> bool:
    with Image.open(a) as x, Image.open(b) as y:
        return x.size == y.size and x.convert("RGB").tobytes() == y.convert("RGB").tobytes()


def write_ini(path: Path, values: dict[str, str], drop: str | None = None) -> None:
    lines = ["[General]"] + [f"{k}={v}" for k, v in values.items() if k != drop]
    path.write_bytes(("\r\n".join(lines) + "\r\n").encode("gbk"))


def read_ini(path: Path) -> dict[str, str]:
    out = {}
    for line in path.read_bytes().decode("gbk").splitlines():
        if "=" in line:
            k, v = line.split("=", 1)
            out[k.strip()] = v
    return out


def system_logo(p) -> Path:
    return p.host_path(r"C:\windows\system32\OEMLOGO.BMP")


def background_file(p) -> Path:
    return p.host_path(r"C:\windows\system32\oobe\INFO\backgrounds\backgroundDefault.JPG")


def reg_import(p, entries: dict[str, dict[str, str | int]]) -> None:
    """Writes values into the native view: texts as REG_SZ, integers as REG_DWORD."""
    def line(name, value):
        if isinstance(value, int):
            return f'"{name}"=dword:{value:08x}'
        return f'"{name}"="' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    p.reg_import({key: [line(n, v) for n, v in values.items()] for key, values in entries.items()},
                 view=64)


def seed_system(p, backgrounds_folder: bool = True) -> None:
    """The OEM values of OLD in the native view, its logo in the native system32."""
    entries = {OEM_KEY: {"Logo": "OEMLOGO.BMP"}, NT_KEY: {}, BG_KEY: {"OEMBackground": 0}}
    for field, (key, name) in REG_NAMES.items():
        entries[key][name] = OLD[field]
    reg_import(p, entries)
    write_bmp(system_logo(p), OLD_LOGO)
    folder = p.host_path(r"C:\windows\system32\oobe\INFO\backgrounds")
    if backgrounds_folder:
        folder.mkdir(parents=True, exist_ok=True)
    else:
        shutil.rmtree(p.host_path(r"C:\windows\system32\oobe\INFO"), ignore_errors=True)


def key_values(p, key: str, view: int = 64) -> dict[str, tuple[str, str]]:
    """Every value of one key, by lower-cased name: one `reg query` for all."""
    result = p.wine("reg", "query", key, f"/reg:{view}")
    out = {}
    if result.returncode != 0:
        return out
    for line in result.stdout.decode("cp936", "replace").splitlines():
        m = re.match(r"^\s+(.+?)\s+(REG_[A-Z_]+)\s*(.*)$", line)
        if m:
            out[m.group(1).lower()] = (m.group(2), m.group(3))
    return out


def reg_values(p, view: int = 64) -> dict[str, str | None]:
    keys = {key: key_values(p, key, view) for key in (OEM_KEY, NT_KEY)}
    out = {}
    for field, (key, name) in REG_NAMES.items():
        found = keys[key].get(name.lower())
        out[field] = found[1] if found else None
    return out


def place_installation(folder: Path, values=NEW, logo=True, back=True, drop=None) -> None:
    write_ini(folder / "Instal.INI", values, drop)
    if logo:
        write_bmp(folder / "OEMLogo.bmp", NEW_LOGO)
    if back:
        write_jpg(folder / "Back.jpg", (10, 160, 10))


def program_path(program: str = "Tarvik") -> str:
    """Where p.install(exe=program) puts that build."""
    return PROGRAM.replace("Tarvik.exe", f"{program}.exe")


def run_ends(p, args, cwd: Path, timeout: float = 90, exit_code: int = 0,
             program: str = "Tarvik") -> subprocess.CompletedProcess:
    """Runs Tarvik.exe (or the build named) and requires it to end by itself (no window
    waits) with this exit code (wine passes on its low byte only)."""
    result = p.wine(program_path(program), *args, cwd=cwd, timeout=timeout)
    assert result.returncode == exit_code & 0xFF, (args, result.returncode, result.stderr[-2000:])
    return result


def run_until_window(p, args, cwd: Path, timeout: float = 60, program: str = "Tarvik") -> str:
    """Runs Tarvik.exe where the window is to open afterwards. Gives "window" when
    the main window came up (it is then closed) or "ended" when the process ended
    by itself with exit code 0; a crash or a hang fails the test."""
    proc = p.start(program_path(program), *args, cwd=cwd)
    deadline = time.time() + timeout
    try:
        while time.time() < deadline:
            code = proc.poll()
            if code is not None:
                assert code == 0, (args, code, proc.stderr.read()[-2000:])
                return "ended"
            # A visible top-level window titled "Tarvik ...", not a message box.
            found = p.wine(p.tool("uidriver"), "top-window", "300", "", "Tarvik", "close", timeout=60)
            if found.returncode == 0:
                assert json.loads(found.stdout)["title"] == "Tarvik 2.0.17", found.stdout
                proc.wait(30)
                return "window"
        raise AssertionError(f"{args}: neither a window nor the end within {timeout} s")
    finally:
        if proc.poll() is None:
            proc.kill()
            p.kill()


def describe(p, number: int) -> str:
    return p.drive("describe", number).step("describe")["description"]


def log_blocks(path: Path) -> list[list[str]]:
    """The log's blocks, each eight lines; every line must end in CR LF."""
    data = path.read_bytes()
    assert data.endswith(b"\r\n")
    lines = data.split(b"\r\n")[:-1]
    assert not any(b"\n" in line or b"\r" in line for line in lines)
    text = [line.decode("gbk") for line in lines]
    assert len(text) % 8 == 0, text
    return [text[i:i + 8] for i in range(0, len(text), 8)]


def check_block(block: list[str], number: int, description: str, version: str = "6.1") -> None:
    assert block[0] == RULE and block[7] == RULE
    assert block[1].startswith("系统：") and f"[{version}]" in block[1], block[1]
    assert block[2] == "版本：2.0.17"
    assert block[3] == "模式：装机模式"
    assert block[4].startswith("时间：") and re.search(r"\d{1,2}:\d{2}:\d{2}", block[4]), block[4]
    assert str(time.localtime().tm_year) in block[4], block[4]
    assert block[5] == f"错误号码：{number}"
    assert block[6] == f"错误描述：{description}"
