"""The built-in logon pictures as the program writes them, held to the resource
script's drawing."""

from __future__ import annotations

import functools
import io
import sys

from PIL import Image

import winehost

sys.path.insert(0, str(winehost.SOURCE / "resources"))
import make_resources  # noqa: E402

WINDOWS_7_MAX_BYTES = 256_000 - 1
LOCK_SCREEN_MAX_BYTES = 16 << 20


@functools.cache
def drawing(size: tuple[int, int]) -> Image.Image:
    return make_resources.logon_picture(size)


def check_built_in(data: bytes, size: tuple[int, int], max_bytes: int) -> None:
    """A JPEG of that size, within its byte limit, and as faithful to the drawing as
    the carried pictures had to be."""
    assert data[:2] == b"\xff\xd8" and data[-2:] == b"\xff\xd9"
    assert len(data) <= max_bytes, len(data)
    with Image.open(io.BytesIO(data)) as img:
        img.load()
        assert (img.format, img.size) == ("JPEG", size)
        fidelity = make_resources.psnr(drawing(size), img)
    assert fidelity >= make_resources.PICTURE_PSNR, f"{size}: {fidelity:.2f} dB"
