"""Shared pieces of the apply and backup tests: the driver tool, profile folders
and the registry locations that the operations write."""

from __future__ import annotations

import io
import struct
from pathlib import Path

from PIL import Image

OEM = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\OEMInformation"
NT = r"HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion"
LOGON = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Authentication\LogonUI\Background"
BACKGROUNDS = r"C:\windows\system32\oobe\INFO\backgrounds"
TARGET = BACKGROUNDS + r"\backgroundDefault.JPG"
RESOURCES = Path(__file__).resolve().parents[2] / "resources"

PROFILE = {
    "Manufacturer": "装机工作室",
    "Model": "TV-2000",
    "SupportHours": "9:00-18:00",
    "SupportPhone": "400-800-1234",
    "SupportURL": "http://example.cn/support",
    "Owner": "张三",
    "Organization": "某某公司",
}


def run(p, *args: str, cwd: Path | None = None, timeout: float = 120) -> list[str]:
    """Runs apply_tool.exe from C:\\Tarvik and gives its output lines."""
    folder = p.host_path(r"C:\Tarvik")
    if not (folder / "apply_tool.exe").exists():
        p.install(r"C:\Tarvik", exe="apply_tool")
    result = p.wine(r"C:\Tarvik\apply_tool.exe", *args, cwd=cwd or folder, timeout=timeout)
    return result.stdout.decode("utf-8", "replace").splitlines()


def start(p, *args: str, cwd: Path | None = None):
    folder = p.host_path(r"C:\Tarvik")
    if not (folder / "apply_tool.exe").exists():
        p.install(r"C:\Tarvik", exe="apply_tool")
    return p.start(r"C:\Tarvik\apply_tool.exe", *args, cwd=cwd or folder)


def outcome(lines: list[str], command: str) -> str:
    """The line for one command: "ok save" or "failure N TEXT"."""
    for line in lines:
        if line == f"ok {command}" or line.startswith("failure "):
            return line
    raise AssertionError(f"no outcome for {command}: {lines}")


def picture(width: int, height: int, colour, kind: str = "JPEG", pad: int = 0) -> bytes:
    out = io.BytesIO()
    Image.new("RGB", (width, height), colour).save(out, kind)
    return out.getvalue() + b"\0" * pad


def write_profile(folder: Path, change_back: str = "1", background: str = "1",
                  logo: bytes | None = None, back: bytes | None = None, **fields) -> Path:
    """A stored profile folder; the file in GBK as the program writes it."""
    folder.mkdir(parents=True, exist_ok=True)
    values = dict(PROFILE, **fields)
    lines = ["[General]"] + [f"{k}={v}" for k, v in values.items()]
    lines += [f"ChangeBack={change_back}", f"OEMBackground={background}"]
    (folder / "OEMINFO.INI").write_bytes(("\r\n".join(lines) + "\r\n").encode("gbk"))
    if logo is not None:
        (folder / "OEMLOGO.BMP").write_bytes(logo)
    if back is not None:
        (folder / "BACK.JPG").write_bytes(back)
    return folder / "OEMINFO.INI"


def bitmap_header(data: bytes) -> tuple[int, int, int, int]:
    """(width, height, bits per pixel, compression) of a Windows bitmap file."""
    assert data[:2] == b"BM", data[:16]
    width, height, _planes, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    return width, abs(height), bits, compression


def query_text(p, key: str, name: str, view: int = 64) -> str | None:
    value = p.reg_query(key, name, view=view)
    return None if value is None else value[1]
