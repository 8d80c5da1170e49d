"""Metafiles as the unattended mode's logo: sound ones are drawn, ones whose records
would send the platform's player round in circles are refused like any other bad
picture instead of hanging the run."""

import shutil
import struct
import subprocess
import time

import pytest
from PIL import Image

from unattended_helpers import (NEW, OLD, PROGRAM, log_blocks, place_installation, reg_values,
                                run_ends, same_pixels, seed_system, system_logo)

RED = (255, 0, 0)
# No logon picture: the logo is the only picture of the run.
VALUES = dict(NEW, ChangeBack="0")
APPLIED = {k: VALUES[k] for k in ("Manufacturer", "Model", "SupportHours", "SupportPhone",
                                  "SupportURL", "Owner", "Organization")}
# A bitmap shorter than its header: what the header checks have always refused.
CUT_BITMAP = b"BM" + bytes(20)
EMR_EOF = 14
NULL_PEN = 0x80000008  # a stock object, so the rectangle has no outline


def emr(kind: int, *fields: int, size: int | None = None) -> bytes:
    body = struct.pack(f"<{len(fields)}I", *(f & 0xFFFFFFFF for f in fields))
    return struct.pack("<II", kind, 8 + len(body) if size is None else size) + body


def emf(*records: bytes) -> bytes:
    """An enhanced metafile of 96 x 48 pixels at 96 dpi around the records."""
    records = tuple(r for r in records if r) + (emr(EMR_EOF, 0, 16, 20),)
    total = 88 + sum(len(r) for r in records)
    header = struct.pack("<II4i4iIIIIHHIII2i2i", 1, 88, 0, 0, 95, 47, 0, 0, 2540, 1270,
                         0x464D4520, 0x10000, total, len(records) + 1, 2, 0, 0, 0, 0,
                         960, 960, 254, 254)
    return header + b"".join(records)


def red_box_emf(extra: bytes = b"") -> bytes:
    return emf(emr(39, 1, 0, 0x0000FF, 0),  # EMR_CREATEBRUSHINDIRECT: solid red
               emr(37, 1),                   # EMR_SELECTOBJECT
               emr(37, NULL_PEN),
               extra,
               emr(43, 0, 0, 97, 49))        # EMR_RECTANGLE


def mr(function: int, *words: int, size: int | None = None) -> bytes:
    body = struct.pack(f"<{len(words)}H", *(w & 0xFFFF for w in words))
    return struct.pack("<IH", 3 + len(words) if size is None else size, function) + body


def wmf(*records: bytes) -> bytes:
    """A placeable Windows metafile of 96 x 48 pixels at 96 dpi around the records."""
    records = tuple(r for r in records if r) + (mr(0x0000),)
    body = b"".join(records)
    words = 9 + len(body) // 2
    biggest = max(len(r) // 2 for r in records)
    placeable = list(struct.unpack("<10H", struct.pack("<IH4hHI", 0x9AC6CDD7, 0, 0, 0, 96, 48, 96, 0)))
    checksum = 0
    for word in placeable:
        checksum ^= word
    return (struct.pack("<10HH", *placeable, checksum)
            + struct.pack("<HHHIHIH", 1, 9, 0x300, words, 1, biggest, 0) + body)


def red_box_wmf(extra: bytes = b"") -> bytes:
    return wmf(mr(0x020B, 0, 0),               # META_SETWINDOWORG
               mr(0x020C, 48, 96),             # META_SETWINDOWEXT
               mr(0x02FC, 0, 0x00FF, 0, 0),    # META_CREATEBRUSHINDIRECT: solid red
               mr(0x012D, 0),                  # META_SELECTOBJECT
               extra,
               mr(0x061D, 0x0021, 0x00F0, 48, 96, 0, 0))  # META_PATBLT, PATCOPY


HANGING = {
    "emf record of size 0": red_box_emf(emr(70, size=0)),
    "wmf record of 0x80000000 words": red_box_wmf(mr(0x0102, 1, size=0x80000000)),
}


def write_ends(p, folder, logo: str, seconds: float = 30) -> None:
    """/AUTO -WRITE must end by itself; a hung run is stopped with its wineserver."""
    try:
        run_ends(p, ["/AUTO", "-WRITE"], cwd=folder, timeout=seconds)
    except subprocess.TimeoutExpired:
        p.kill()
        pytest.fail(f"/AUTO -WRITE with {logo} still running after {seconds} s")


# A logo that is there but does not load fails the run with its number, before
# anything is applied: the system keeps its values and the logo it had.
@pytest.mark.parametrize("name", HANGING)
def test_hanging_metafile_is_refused_like_any_bad_picture(win64, name):
    seed_system(win64)
    folder = win64.install()
    place_installation(folder, VALUES, logo=False, back=False)
    before = folder / "before.bmp"
    shutil.copy(system_logo(win64), before)
    log = folder / "Tarvik_ERR.TXT"
    for logo, content in (("a cut bitmap", CUT_BITMAP), (name, HANGING[name])):
        (folder / "OEMLogo.bmp").write_bytes(content)
        log.unlink(missing_ok=True)
        try:
            result = win64.wine(PROGRAM, "/AUTO", "-QUIET", "-WRITE", cwd=folder, timeout=30)
        except subprocess.TimeoutExpired:
            win64.kill()
            pytest.fail(f"/AUTO -QUIET -WRITE with {logo} still running after 30 s")
        assert result.returncode != 0, logo
        [block] = log_blocks(log)
        assert block[5] != "错误号码：0", block
        assert reg_values(win64) == OLD, logo
        assert same_pixels(system_logo(win64), before)


@pytest.mark.parametrize("content", [red_box_emf(), red_box_wmf()], ids=["emf", "wmf"])
def test_sound_metafile_is_drawn_as_the_logo(win64, content):
    seed_system(win64)
    folder = win64.install()
    place_installation(folder, VALUES, logo=False, back=False)
    (folder / "OEMLogo.bmp").write_bytes(content)
    write_ends(win64, folder, "a sound metafile")
    assert not (folder / "Tarvik_ERR.TXT").exists()
    with Image.open(system_logo(win64)) as image:
        image = image.convert("RGB")
        assert image.size == (120, 120)
        assert image.getpixel((5, 5)) == RED
        assert image.getpixel((90, 40)) == RED
        assert image.getpixel((100, 40)) != RED
        assert image.getpixel((50, 60)) != RED


# ------------------------------------------------------------------ crafted files

RUNNER = r"C:\run_tarvik.cmd"
RUNNER_TEXT = ('@echo off\r\nstart /wait "" "C:\\Tarvik\\Tarvik.exe" %*\r\n'
               'echo exit=%ERRORLEVEL%\r\n')
ACCESS_VIOLATION = 0xC0000005


def bitmap_info(width: int, height: int, bits: int = 24) -> bytes:
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, 0, 0, 0, 0, 0)


def stretch_dibits(bmi_at: int, bmi_size: int, bits_at: int, bits_size: int,
                   tail: bytes = b"") -> bytes:
    """EMR_STRETCHDIBITS drawing a 64 x 64 source; its offsets count from the record."""
    fields = struct.pack("<4i6i4I2I2i", 0, 0, 63, 63, 0, 0, 0, 0, 64, 64,
                         bmi_at, bmi_size, bits_at, bits_size, 0, 0x00CC0020, 64, 64)
    return struct.pack("<II", 81, 8 + len(fields) + len(tail)) + fields + tail


def png(width: int, height: int, rows: int = 0) -> bytes:
    """A PNG whose header claims these sides, with the first rows of its pixels
    (RGBA, all zero) and nothing after them."""
    import zlib

    def chunk(kind: bytes, body: bytes) -> bytes:
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes((1 + 4 * width) * rows))) + chunk(b"IEND", b""))


def icon(image: bytes, side: int = 0) -> bytes:
    """An icon file of one entry holding `image` (side 0 reads as 256)."""
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32,
                                                      len(image), 22) + image


CRAFTED = {
    # A header claiming 4096 x 4096 with its bits far outside the record and the file.
    "emf StretchDIBits bits past the record":
        red_box_emf(stretch_dibits(80, 40, 120, 0x7FFFFFF0, bitmap_info(4096, 4096))),
    "emf StretchDIBits header past the record":
        red_box_emf(stretch_dibits(0x7FFFFF00, 40, 80, 16, bytes(16))),
    "icon holding a 65535 x 65535 png": icon(png(65535, 65535, rows=16)),
}


def exit_code(p, folder, args) -> int:
    """The exit code as a script reads it from %ERRORLEVEL%: Wine's own keeps one byte."""
    p.host_path(RUNNER).write_bytes(RUNNER_TEXT.encode("ascii"))
    # A crash is to end the run, not to wait behind Wine's crash dialog.
    p.wine("reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD",
           "/d", "0", "/f")
    result = p.wine("cmd", "/c", RUNNER, *args, cwd=folder, timeout=90)
    lines = [l for l in result.stdout.decode("cp936", "replace").splitlines() if l.startswith("exit=")]
    assert len(lines) == 1, result
    return int(lines[0][5:]) & 0xFFFFFFFF


@pytest.mark.parametrize("name", CRAFTED)
def test_crafted_logo_is_refused_without_a_crash(win64, name):
    seed_system(win64)
    folder = win64.install()
    place_installation(folder, VALUES, logo=False, back=False)
    before = folder / "before.bmp"
    shutil.copy(system_logo(win64), before)
    (folder / "OEMLogo.bmp").write_bytes(CRAFTED[name])
    code = exit_code(win64, folder, ["/AUTO", "-QUIET", "-WRITE"])
    # Refused with the decoder's or the check's own number, and logged: no crash, no success.
    assert code not in (0, ACCESS_VIOLATION), hex(code)
    assert (folder / "Tarvik_ERR.TXT").exists()
    assert same_pixels(system_logo(win64), before)


# ------------------------------------------------------------------ what drawing costs

STOCK_NULL_PEN = 0x80000008
ERROR_INVALID_DATA = 13

COSTLY = {
    # A pen 13,107,200 px wide round one rectangle: the player widens it for minutes.
    "emf pen of 13107200 px": (emf(emr(38, 1, 0, 13107200, 0, 0),  # EMR_CREATEPEN
                                   emr(37, 1),
                                   emr(43, 0, 0, 97, 49)), ERROR_INVALID_DATA),
    # A stock object is no entry of the table: deleting one reads past it.
    "emf DeleteObject of a stock pen": (emf(emr(40, STOCK_NULL_PEN)), None),
    # A state never saved, by the lowest number: the player walks far past its list.
    "emf RestoreDC of the lowest number": (emf(emr(34, 0x80000000), emr(43, 0, 0, 97, 49)), None),
}


def runner_for(program: str) -> str:
    return RUNNER_TEXT.replace("Tarvik.exe", f"{program}.exe")


@pytest.mark.parametrize("program", ["Tarvik", "Tarvik64"])
def test_metafile_that_costs_too_much_or_names_no_object_is_refused_at_once(win64, program):
    seed_system(win64)
    folder = win64.install(exe=program)
    place_installation(folder, VALUES, logo=False, back=False)
    before = folder / "before.bmp"
    shutil.copy(system_logo(win64), before)
    win64.host_path(RUNNER).write_bytes(runner_for(program).encode("ascii"))
    win64.wine("reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD",
               "/d", "0", "/f")
    log = folder / "Tarvik_ERR.TXT"
    for name, (content, number) in COSTLY.items():
        (folder / "OEMLogo.bmp").write_bytes(content)
        log.unlink(missing_ok=True)
        started = time.monotonic()
        try:
            result = win64.wine("cmd", "/c", RUNNER, "/AUTO", "-QUIET", "-WRITE", cwd=folder, timeout=30)
        except subprocess.TimeoutExpired:
            win64.kill()
            pytest.fail(f"{program} with {name} still running after 30 s")
        seconds = time.monotonic() - started
        [line] = [l for l in result.stdout.decode("cp936", "replace").splitlines() if l.startswith("exit=")]
        code = int(line[5:]) & 0xFFFFFFFF
        assert seconds < 5, (name, seconds)
        assert code not in (0, ACCESS_VIOLATION), (name, hex(code))
        if number is not None:
            assert code == number, (name, code)
        [block] = log_blocks(log)
        assert block[5] == f"错误号码：{code if code < 0x80000000 else code - (1 << 32)}", (name, block)
        assert reg_values(win64) == OLD, name
        assert same_pixels(system_logo(win64), before), name
