"""Shared pieces of the apply and backup tests: the driver's run, profile folders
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


def run(p, *steps, cwd: Path | None = None, timeout: float = 120, **options):
    """The driver from C:\\Tarvik, after the start sequence's host and form steps."""
    return p.drive(*steps, at=r"C:\Tarvik", cwd=cwd, timeout=timeout, start="form", **options)


def start(p, *steps, cwd: Path | None = None):
    return p.start_drive(*steps, at=r"C:\Tarvik", cwd=cwd, start="form")


OK_SAVE = {"step": "Save_OEM", "args": [], "ok": True}
OK_BACKUP = {"step": "Backup_OEM", "args": [], "ok": True}


def preset(name: str) -> list[str]:
    return ["Input_INI", rf"C:\Tarvik\OEM\Preset\{name}\OEMINFO.INI"]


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
