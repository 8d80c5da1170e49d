"""The Win32 file, picture and system services in a real prefix.

One prefix serves the whole file: the host writes the picture fixtures, the
Windows-side GoogleTest suite (Services*) runs once against them, and the host
then checks the bytes and pixels it left behind. What depends on how a process
is started (its path, its command line, message boxes) runs in the driver.
"""

from __future__ import annotations

import random
import shutil
import struct
import time
from io import BytesIO

import pytest
from PIL import Image

import winehost

SCREEN = (1024, 768)
BACKGROUND = (0x40, 0x80, 0xC0)  # COLORREF 0x00C08040


def bmp_bytes(image: Image.Image) -> bytes:
    out = BytesIO()
    image.save(out, format="BMP")
    return out.getvalue()


def ico_bytes(entries: list[tuple[int, tuple[int, int, int]]]) -> bytes:
    """An icon file of opaque 32-bit images, one solid colour each."""
    images = []
    for size, (r, g, b) in entries:
        header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        xor = bytes([b, g, r, 255]) * (size * size)
        mask = bytes(((size + 31) // 32) * 4 * size)
        images.append(header + xor + mask)
    offset = 6 + 16 * len(entries)
    directory = struct.pack("<HHH", 0, 1, len(entries))
    for (size, _), image in zip(entries, images):
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return directory + b"".join(images)


def gif_claiming(screen: tuple[int, int], frame: tuple[int, int]) -> bytes:
    return (b"GIF89a" + struct.pack("<HHBBB", *screen, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
            + b"\x2c" + struct.pack("<HHHHB", 0, 0, *frame, 0) + b"\x02\x02\x44\x01\x00\x3b")


def wide_picture() -> Image.Image:
    image = Image.new("RGB", (200, 60))
    image.putdata([(x, (y * 4) % 256, (x * y) % 256) for y in range(60) for x in range(200)])
    return image


def write_fixtures(pics) -> None:
    pics.mkdir(parents=True)
    rng = random.Random(7)
    photo = Image.new("RGB", (64, 48))
    photo.putdata([(40 + x * 2 + rng.randrange(30), 60 + y * 3, 90 + rng.randrange(60))
                   for y in range(48) for x in range(64)])
    photo.save(pics / "photo.jpg", quality=92)
    shutil.copy(pics / "photo.jpg", pics / "photo.jpeg")
    large = Image.linear_gradient("L").resize((2000, 1500)).convert("RGB")
    large.save(pics / "large.jpg", quality=80)
    wide_picture().save(pics / "pic.bmp")
    Image.new("RGB", (31, 17), (20, 160, 90)).save(pics / "pic.dib", format="BMP")
    frames = [Image.new("P", (33, 21), i) for i in (1, 2)]
    for f in frames:
        f.putpalette([0, 0, 0, 250, 120, 10, 10, 120, 250] + [0] * 759)
    frames[0].save(pics / "anim.gif", save_all=True, append_images=frames[1:], duration=100, loop=0)
    (pics / "icon.ico").write_bytes(ico_bytes([(32, (200, 40, 40))]))
    (pics / "sizes.ico").write_bytes(ico_bytes([(32, (0, 255, 0)), (16, (0, 0, 255))]))

    # What the loader must refuse without crashing or hanging.
    (pics / "notpicture.jpg").write_bytes("这不是图片\r\nplain text\r\n".encode("gbk"))
    (pics / "empty.jpg").write_bytes(b"")
    jpeg = (pics / "photo.jpg").read_bytes()
    cut = jpeg[: len(jpeg) * 2 // 3]
    assert b"\xff\xda" in cut, "the cut must fall inside the picture data"
    (pics / "truncated.jpg").write_bytes(cut)
    (pics / "huge.gif").write_bytes(gif_claiming((30000, 30000), (30000, 30000)))
    (pics / "hugeframe.gif").write_bytes(gif_claiming((10, 10), (30000, 30000)))
    (pics / "cut.bmp").write_bytes((pics / "pic.bmp").read_bytes()[:2000])
    (pics / "adir.jpg").mkdir()
    with open(pics / "big.bmp", "wb") as big:  # sparse: costs no disk
        big.write(b"BM")
        big.truncate(300 << 20)
    icon = bytearray(ico_bytes([(32, (1, 2, 3))]))
    icon[18:22] = struct.pack("<I", 10 << 20)  # image offset far past the end
    (pics / "badicon.ico").write_bytes(bytes(icon))


@pytest.fixture(scope="module")
def box():
    with winehost.prefix("win64", "win7", display=True, width=SCREEN[0], height=SCREEN[1]) as p:
        svc = p.host_path(r"C:\svc")
        write_fixtures(svc / "pics")
        # A Unix link to a folder: Wine shows it to path queries as a reparse point.
        (svc / "folder_link").symlink_to(svc / "pics", target_is_directory=True)
        started = time.monotonic()
        run = p.wine(str(winehost.BUILD / "tarvik_wine_tests.exe"), "--gtest_filter=Services*",
                     env={"SVC_DIR": r"C:\svc", "SVC_SCREEN": f"{SCREEN[0]}x{SCREEN[1]}"},
                     timeout=240)
        p.suite = run.stdout.decode("utf-8", "replace") + run.stderr.decode("utf-8", "replace")
        p.suite_rc = run.returncode
        p.suite_seconds = time.monotonic() - started
        p.svc = svc
        yield p


def test_windows_side_suite_passes(box):
    assert "[  PASSED  ]" in box.suite, box.suite
    assert box.suite_rc == 0, box.suite
    for name in ("ServicesFiles", "ServicesPictures", "ServicesSystem"):
        assert f"{name}." in box.suite, f"{name} did not run:\n{box.suite}"
    print(box.suite)
    print(f"suite took {box.suite_seconds:.1f}s")


def test_composed_logo_is_the_pictures_left_part_over_the_background(box):
    path = box.svc / "pics" / "out_logo.bmp"
    data = path.read_bytes()
    assert len(data) == 43254
    width, height, planes, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    assert (width, height, planes, bits, compression) == (120, 120, 1, 24, 0)
    logo = Image.open(path)
    assert logo.format == "BMP" and logo.size == (120, 120)
    logo = logo.convert("RGB")
    source = wide_picture()
    mismatches = [(x, y) for y in range(60) for x in range(120)
                  if logo.getpixel((x, y)) != source.getpixel((x, y))]
    assert not mismatches, f"{len(mismatches)} pixels differ, first {mismatches[:5]}"
    lower = {logo.getpixel((x, y)) for y in range(60, 120) for x in range(120)}
    assert lower == {BACKGROUND}


def test_empty_box_gives_the_background_alone(box):
    empty = Image.open(box.svc / "pics" / "out_empty.bmp").convert("RGB")
    assert empty.size == (120, 120)
    assert set(empty.getdata()) == {BACKGROUND}


def test_append_lines_writes_the_ansi_code_page_with_cr_lf(box):
    data = (box.svc / "files_AppendLinesWritesAnsiLinesAfterWhatIsThere" / "log.txt").read_bytes()
    assert data.startswith(b"old\r\n\xcf\xb5\xcd\xb3")  # "系统" in code page 936
    assert data == b"old\r\n" + "系统：Windows 7\r\n\r\nabc\r\n泰文?\r\n".encode("gbk")


def test_program_path_name_and_arguments(box):
    # The words after "program" are its own, only there to be read back.
    quoted = box.drive("program", "/AUTO", "-WRITE", at=r"C:\Program Files\Svc Tool",
                       exe="svc tool").step("program")
    assert quoted["command_line"].startswith('"'), quoted
    assert quoted["directory"] == r"C:\Program Files\Svc Tool"
    assert quoted["name"] == "svc tool"
    assert quoted["arguments"] == "program /AUTO -WRITE"
    assert quoted["version"] == "2.0.17"  # read from the file at a path with blanks

    root = box.drive("program", "-del", at="C:\\", exe="svctool").step("program")
    assert root["directory"] == "C:\\"
    assert root["name"] == "svctool"
    assert root["arguments"] == "program -del"


def test_message_box_shows_text_and_title(box):
    driving = box.start_drive("message_box", "OEM保存成功！", "64", "Tarvik")
    seen = box.messagebox(20000)
    out, _ = driving.finish(timeout=30)
    assert seen == {"title": "Tarvik", "text": "OEM保存成功！"}
    assert out.step("message_box")["ok"], out


def test_start_process_runs_the_command_line_without_waiting(box):
    marker = box.host_path(r"C:\svc\started.txt")
    out = box.drive("start_process", r"C:\windows\system32\cmd.exe",
                    r"cmd.exe /c echo started> C:\svc\started.txt", timeout=60)
    assert out.step("start_process")["ok"], out
    for _ in range(100):
        if marker.exists() and marker.read_bytes().strip() == b"started":
            break
        time.sleep(0.1)
    assert marker.read_bytes().strip() == b"started"

    # The program is taken as named, never looked for along the search path.
    marker.unlink()
    out = box.drive("start_process", "cmd.exe", r"cmd.exe /c echo started> C:\svc\started.txt",
                    timeout=60)
    assert out.step("start_process")["failure"]["number"] == 2, out
    time.sleep(1)
    assert not marker.exists()


def test_logo_replaces_the_native_system32_file_under_wow64(box):
    """The temporary and the move both follow the thread's redirection setting."""
    target = box.system32 / "OEMLOGO.BMP"
    target.write_bytes(b"an older, longer logo" * 5000)
    # As the program does on a 64-bit host: redirection off, then the logo.
    out = box.drive("redirect", "save_bitmap", r"C:\windows\SYSTEM32\OEMLOGO.BMP", timeout=60)
    assert not [o for o in out if "failure" in o], out
    assert target.stat().st_size == 43254
    assert Image.open(target).convert("RGB").getpixel((60, 60)) == BACKGROUND
    assert not (box.syswow64 / "OEMLOGO.BMP").exists()
    assert not [f for f in box.system32.iterdir() if f.name.startswith("~tarvik")]
