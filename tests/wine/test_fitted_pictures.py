"""Pictures fitted for what Windows shows, under Wine: every kind of Back.jpg
written for Windows 7 as a JPEG below 256,000 bytes that looks like the source,
a target's picture kept at its own shape, and the memory a picture that is taken
may need."""

from __future__ import annotations

import io

import pytest
from PIL import Image

from test_pictures import encoded, photo, psnr
from unattended_helpers import NEW, background_file, place_installation, run_ends, seed_system


def png16(image: Image.Image) -> bytes:
    """A 16-bit RGB PNG, which PIL does not write: each 8-bit channel doubled."""
    import struct
    import zlib
    rgb = image.convert("RGB")
    w, h = rgb.size
    data = rgb.tobytes()
    wide = bytes(v for byte in data for v in (byte, byte))
    raw = b"".join(b"\0" + wide[y * w * 6:(y + 1) * w * 6] for y in range(h))

    def chunk(kind: bytes, body: bytes) -> bytes:
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 16, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def padded_jpeg(core: bytes, size: int) -> bytes:
    """The JPEG made exactly `size` bytes long by comment segments after its start."""
    body, left = b"", size - len(core)
    while left > 0:
        n = min(left - 4, 65533)
        if left - (n + 4) in (1, 2, 3):  # leave enough for one more segment
            n -= 4
        body += b"\xff\xfe" + (n + 2).to_bytes(2, "big") + b"c" * n
        left -= n + 4
    assert left == 0
    return core[:2] + body + core[2:]


SMALL = photo(640, 480, 0.05)
# Every kind of Back.jpg that is not a plain JPEG below the limit.
FITTED = {
    "a 2 MB JPEG": lambda: encoded(photo(3200, 2400, 0.05), "JPEG", quality=96),
    "a PNG named Back.jpg": lambda: encoded(photo(1280, 960, 0.05), "PNG"),
    "a palette PNG": lambda: encoded(SMALL.convert("P", palette=Image.ADAPTIVE, colors=256), "PNG"),
    "a grey PNG": lambda: encoded(SMALL.convert("L"), "PNG"),
    "a 16-bit PNG": lambda: png16(SMALL),
    "a GIF": lambda: encoded(SMALL.convert("P", palette=Image.ADAPTIVE, colors=256), "GIF"),
    "a grey JPEG over 256 KB": lambda: encoded(photo(3000, 2000, 0.3).convert("L"), "JPEG", quality=95),
    "a CMYK JPEG": lambda: encoded(photo(1600, 1200, 0.05).convert("CMYK"), "JPEG", quality=95),
    "a 10000 x 100 strip": lambda: encoded(photo(10000, 100, 0.05), "PNG"),
    "1 x 1": lambda: encoded(Image.new("RGB", (1, 1), (200, 40, 90)), "PNG"),
    "a JPEG of 256,000 bytes": lambda: padded_jpeg(encoded(SMALL, "JPEG", quality=90), 256_000),
}


@pytest.mark.parametrize("name", FITTED)
def test_windows_7_gets_a_jpeg_below_256000_bytes_that_looks_like_the_source(win64, name):
    p = win64
    content = FITTED[name]()
    seed_system(p)
    folder = p.install()
    place_installation(folder, NEW, logo=False, back=False)
    (folder / "Back.jpg").write_bytes(content)
    run_ends(p, ["/AUTO", "-QUIET", "-WRITE"], cwd=folder)
    written = background_file(p).read_bytes()
    assert written != content
    assert written[:2] == b"\xff\xd8" and len(written) < 256_000, len(written)
    assert (folder / "Back.jpg").read_bytes() == content  # the profile's own file stays
    with Image.open(io.BytesIO(written)) as fitted, Image.open(io.BytesIO(content)) as source:
        assert fitted.size == (1024, 768)  # the screen's
        expected = source.convert("RGB").resize(fitted.size, Image.LANCZOS)
        assert psnr(fitted.convert("RGB"), expected) >= 30


def test_a_windows_7_targets_picture_keeps_its_shape_on_a_4_to_3_screen(win64):
    """The servicing machine's screen (1024 x 768 here) is not the target's: a
    16:9 picture is written 16:9, at most 1920 on its longer side."""
    from test_target import install_windows
    p = win64
    target = install_windows(p.add_drive("d"), "6.1", "Windows 7 Ultimate")
    seed_system(p)
    folder = p.install()
    place_installation(folder, NEW, logo=False, back=False)
    content = encoded(photo(2560, 1440, 0.05), "PNG")
    (folder / "Back.jpg").write_bytes(content)
    run_ends(p, ["/AUTO", "-QUIET", "-WRITE", "-TARGET:D:\\"], cwd=folder)
    written = (target / "System32" / "oobe" / "INFO" / "backgrounds" / "backgroundDefault.JPG").read_bytes()
    assert written[:2] == b"\xff\xd8" and len(written) < 256_000, len(written)
    with Image.open(io.BytesIO(written)) as fitted, Image.open(io.BytesIO(content)) as source:
        w, h = fitted.size
        assert w <= 1920 and abs(w / h - 16 / 9) < 0.01, fitted.size
        assert psnr(fitted.convert("RGB"), source.convert("RGB").resize(fitted.size, Image.LANCZOS)) >= 30
    assert not background_file(p).exists()


def flat_png(width: int, height: int, depth: int, colour_type: int, pixel: bytes) -> bytes:
    """A PNG of one colour: a few hundred KB however many pixels it claims."""
    import struct
    import zlib
    row = b"\0" + pixel * width
    packer = zlib.compressobj(9)
    data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()

    def chunk(kind: bytes, body: bytes) -> bytes:
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
            + chunk(b"IDAT", data) + chunk(b"IEND", b""))


def peak_mib(p, *steps: str) -> tuple[float, str]:
    """driver64.exe's steps under /usr/bin/time: its peak resident memory and its records."""
    import re
    import subprocess
    result = subprocess.run(["/usr/bin/time", "-v", "/usr/lib/wine/wine64", p.tool("driver64"), *steps],
                            env=p.env, capture_output=True, timeout=120)
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr.decode("utf-8", "replace"))
    return int(peak.group(1)) / 1024, result.stdout.decode("utf-8", "replace")


# The largest pictures of their kind that are taken (what the decoder holds of each
# pixel decides how many it may have), and one over: a 16-bit PNG of 16384 x 2441,
# 311 KB, took 784 MiB.
MEMORY = {
    "a 16-bit RGB PNG of 16384 x 2441": (lambda: flat_png(16384, 2441, 16, 2, bytes(range(6))), False),
    "a grey PNG of 16384 x 2441": (lambda: flat_png(16384, 2441, 8, 0, b"\x07"), True),
    "a 16-bit RGBA PNG of 4000 x 4000": (lambda: flat_png(4000, 4000, 16, 6, bytes(range(8))), True),
    "a CMYK JPEG of 6000 x 4000": (lambda: encoded(Image.new("CMYK", (6000, 4000), (9, 80, 200, 3)), "JPEG"), True),
}


@pytest.mark.parametrize("name", MEMORY)
def test_a_picture_that_is_taken_never_needs_256_mib(win64, name):
    p = win64
    make, taken = MEMORY[name]
    folder = p.host_path(r"C:\pics")
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "big.bin").write_bytes(make())
    for steps in (["load_picture", r"C:\pics\big.bin"],
                  ["fit_jpeg", r"C:\pics\big.bin", "255999", "1024", "768", r"C:\pics\fitted.jpg"]):
        peak, out = peak_mib(p, *steps)
        assert peak < 256, (steps[0], peak)
        assert ('"failure"' not in out) == taken, out
        if not taken:
            assert "图片尺寸过大" in out, out


def test_a_picture_that_fits_at_the_top_quality_is_encoded_once(win64):
    """Wine's encoder gives the same bytes at every quality, so whatever fits fits
    at 100: one encoding, where the search by halves made six."""
    p = win64
    seed_system(p)
    folder = p.install()
    place_installation(folder, NEW, logo=False, back=False)
    (folder / "Back.jpg").write_bytes(encoded(photo(1600, 1200, 0.05), "JPEG", quality=96))
    result = p.wine(r"C:\Tarvik\Tarvik.exe", "/AUTO", "-QUIET", "-WRITE", cwd=folder,
                    env={"WINEDEBUG": "trace+wincodecs"})
    assert result.returncode == 0, result.stderr[-2000:]
    assert result.stderr.decode("utf-8", "replace").count("CommonEncoder_Commit") == 1
    assert background_file(p).read_bytes()[:2] == b"\xff\xd8"
