"""Seed pictures for the fuzzers: one small file of every kind the walks know,
and the metafiles and crafted files of the Wine tests."""

import io
import sys
from pathlib import Path

from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "wine"))
import test_metafiles as m  # noqa: E402


def pictures() -> dict[str, bytes]:
    image = Image.new("RGB", (24, 16), (200, 30, 30))
    for x in range(8):
        image.putpixel((x, x), (0, 0, 255))
    out = {}
    for name, fmt, kw in (("a.bmp", "BMP", {}), ("a.jpg", "JPEG", {}), ("p.jpg", "JPEG", {"progressive": True}),
                          ("a.gif", "GIF", {}), ("a.png", "PNG", {}), ("a.tif", "TIFF", {}),
                          ("a.ico", "ICO", {"sizes": [(16, 16), (32, 32)]})):
        buffer = io.BytesIO()
        (image.convert("RGBA") if fmt == "ICO" else image).save(buffer, fmt, **kw)
        out[name] = buffer.getvalue()
    out["p8.bmp"] = (lambda b: (image.convert("P").save(b, "BMP"), b.getvalue())[1])(io.BytesIO())
    out["box.emf"] = m.red_box_emf()
    out["box.wmf"] = m.red_box_wmf()
    out["dib.emf"] = m.red_box_emf(m.stretch_dibits(80, 40, 120, 64 * 64 * 3,
                                                    m.bitmap_info(64, 64) + bytes(64 * 64 * 3)))
    for i, content in enumerate(m.CRAFTED.values()):
        out[f"crafted{i}"] = content
    return out


if __name__ == "__main__":
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, content in pictures().items():
        (folder / name).write_bytes(content)
