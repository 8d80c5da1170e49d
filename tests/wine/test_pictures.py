"""Pictures as Windows shows them, under Wine: the logo always 120 x 120 pixels
whatever the display scale, the size advice in the screen's real pixels, PNG and
TIFF through the Imaging Component (never the OLE loader, which on Windows does
not decode PNG), icons holding a PNG in its own colours, a small logon JPEG copied
as it is, and the system logo decoded once per run. Fitted pictures:
test_fitted_pictures.py."""

from __future__ import annotations

import io
import random

import pytest
from PIL import Image, ImageChops, ImageDraw, ImageStat

import winehost
from unattended_helpers import (NEW, background_file, place_installation, run_ends, seed_system,
                                system_logo, write_bmp)

# Wine's OLE loader leaves this line for every picture it is handed.
OLE_TRACE = {"WINEDEBUG": "trace+olepicture"}
OLE_LOADS = "OLEPictureImpl_Load ("


def set_dpi(p, dpi: int) -> None:
    """The display scale as Windows 7 keeps it, for the user and the configuration."""
    for key in (r"HKCU\Control Panel\Desktop", r"HKCC\Software\Fonts"):
        p.wine("reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f", check=True)


def drive_traced(p, *steps: str, env=None, **options):
    """driver.exe with the OLE loader's trace: its records and how often it was handed a picture."""
    result = p.wine(p.tool("driver"), *winehost.driver_arguments(steps, options),
                    env=dict(OLE_TRACE, **(env or {})), timeout=120)
    assert result.returncode == 0, result.stderr[-3000:]
    out = winehost.Driven(winehost.json.loads(l) for l in result.stdout.decode("utf-8").splitlines() if l.strip())
    return out, result.stderr.decode("utf-8", "replace").count(OLE_LOADS)


def save(image: Image.Image, path, fmt: str, **kw) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    image.save(path, fmt, **kw)


# --------------------------------------------------------------- decoders

def test_png_and_tiff_go_through_wic_and_never_reach_the_ole_loader(win64):
    p = win64
    folder = p.host_path(r"C:\pics")
    image = Image.new("RGBA", (50, 30), (200, 30, 30, 255))
    save(image, folder / "logo.png", "PNG")
    save(image.convert("RGB"), folder / "logo.tif", "TIFF")
    save(image.convert("RGB"), folder / "logo.bmp", "BMP")
    (folder / "png.bmp").write_bytes((folder / "logo.png").read_bytes())  # a PNG by another name
    _, form_only = drive_traced(p)  # the form's own default logo
    cases = {"logo.png": 0, "png.bmp": 0, "logo.tif": 0, "logo.bmp": 1}
    for name, ole in cases.items():
        out, loads = drive_traced(p, "load_picture", rf"C:\pics\{name}")
        assert out.step("load_picture")["picture"] == [50, 30], name
        assert loads - form_only == ole, f"{name}: the OLE loader was handed it {loads - form_only} times"


def test_without_the_imaging_component_png_fails_with_its_number(win64):
    p = win64
    folder = p.host_path(r"C:\pics")
    save(Image.new("RGB", (20, 10), (1, 2, 3)), folder / "logo.png", "PNG")
    save(Image.new("RGB", (20, 10), (1, 2, 3)), folder / "logo.bmp", "BMP")
    out, _ = drive_traced(p, "load_picture", r"C:\pics\logo.png", "load_picture", r"C:\pics\logo.bmp",
                          env={"WINEDLLOVERRIDES": "windowscodecs=d"})
    png, bmp = out.steps("load_picture")
    assert png["failure"]["number"] == 126 and "windowscodecs.dll" in png["failure"]["description"], png
    assert bmp["picture"] == [20, 10]


def png_icon(image: Image.Image) -> bytes:
    """An icon file whose one image is a PNG, as Vista and later store big ones."""
    import struct
    png = encoded(image, "PNG")
    side = 0 if image.width == 256 else image.width
    return struct.pack("<HHHBBBBHHII", 0, 1, 1, side, side, 0, 0, 1, 32, len(png), 22) + png


@pytest.mark.parametrize("side, mode", [(48, "RGB"), (48, "RGBA"), (256, "RGBA")])
def test_icons_holding_a_png_are_drawn_in_its_own_colours(win64, side, mode):
    p = win64
    folder = p.host_path(r"C:\pics")
    image = Image.new("RGB", (side, side), (220, 30, 40))
    ImageDraw.Draw(image).rectangle((0, 0, 9, 9), fill=(20, 40, 230))
    (folder / "logo.ico").parent.mkdir(parents=True, exist_ok=True)
    (folder / "logo.ico").write_bytes(png_icon(image.convert(mode)))
    out = p.drive("load_picture", r"C:\pics\logo.ico", "save_logo", r"C:\pics\logo.ico", r"C:\pics\logo.bmp")
    assert out.step("load_picture")["picture"] == [side, side]
    with Image.open(folder / "logo.bmp") as logo:
        assert logo.getpixel((3, 3)) == (20, 40, 230)
        assert logo.getpixel((30, 30)) == (220, 30, 40)


# ------------------------------------------------------ display scale

@pytest.mark.parametrize("dpi", [96, 120, 144])
def test_the_logo_is_120_by_120_at_any_display_scale(win64, dpi):
    p = win64
    set_dpi(p, dpi)
    seed_system(p)
    folder = p.install()
    place_installation(folder, dict(NEW, ChangeBack="0"), logo=False, back=False)
    # Not already a logo's shape, so it is drawn: at its own size from the top-left.
    write_bmp(folder / "OEMLogo.bmp", (200, 30, 30), size=(64, 48))
    run_ends(p, ["/AUTO", "-QUIET", "-WRITE"], cwd=folder)
    with Image.open(system_logo(p)) as logo:
        assert (logo.size, logo.mode) == ((120, 120), "RGB")
        assert logo.info.get("compression", 0) == 0
        assert system_logo(p).read_bytes()[22:26] == (120).to_bytes(4, "little")  # bottom-up
        assert logo.getpixel((5, 5)) == (255, 255, 0) and logo.getpixel((60, 40)) == (200, 30, 30)
        assert logo.getpixel((70, 40)) != (200, 30, 30) and logo.getpixel((30, 60)) != (200, 30, 30)


def test_the_size_advice_counts_the_screens_real_pixels(make_prefix):
    p = make_prefix("win64", "win7", width=1920, height=1080)
    set_dpi(p, 144)
    out = p.drive("size_advice", start="all")
    assert out.step("size_advice")["caption"] == \
        "Win7登录界面：建议使用分辨率为：1920*1080[您的屏幕分辨率]的图片。"


# ------------------------------------------------------ fitted for Windows 7

def photo(width: int = 2400, height: int = 1800, grain: float = 0.15) -> Image.Image:
    """Gradients, discs and grain: a picture that compresses like a photograph."""
    rnd = random.Random(7)
    ramp = Image.linear_gradient("L").resize((width, height))
    image = Image.merge("RGB", (ramp, ramp.rotate(90).resize((width, height)), Image.new("L", (width, height), 120)))
    draw = ImageDraw.Draw(image)
    for _ in range(40):
        x, y, r = rnd.randrange(width), rnd.randrange(height), rnd.randrange(40, 300)
        draw.ellipse((x - r, y - r, x + r, y + r), fill=tuple(rnd.randrange(256) for _ in range(3)))
    return Image.blend(image, Image.effect_noise((width, height), 64).convert("RGB"), grain)


def psnr(a: Image.Image, b: Image.Image) -> float:
    import math
    mse = sum(v ** 2 for v in ImageStat.Stat(ImageChops.difference(a, b).convert("RGB")).rms) / 3
    return 99.0 if mse == 0 else 10 * math.log10(255 ** 2 / mse)


def encoded(image: Image.Image, fmt: str, **kw) -> bytes:
    out = io.BytesIO()
    image.save(out, fmt, **kw)
    return out.getvalue()


def test_a_small_jpeg_is_copied_as_it_is(win64):
    p = win64
    seed_system(p)
    folder = p.install()
    place_installation(folder, NEW, logo=False, back=True)
    run_ends(p, ["/AUTO", "-QUIET", "-WRITE"], cwd=folder)
    assert background_file(p).read_bytes() == (folder / "Back.jpg").read_bytes()


# ------------------------------------------------------ decoded ahead, for the window

@pytest.mark.parametrize("kind, threads", [("jpeg", 2), ("bmp", 2), ("png", 0)])
def test_a_picture_decoded_ahead_is_the_one_decoded_now(win64, kind, threads):
    """The window's pictures are decoded on a thread of their own while the start
    sequence runs: the same pixels as decoded on the spot; the OLE loader's kinds
    there (its trace then shows a second thread), the rest on the spot."""
    p = win64
    folder = p.host_path(r"C:\pics")
    image = Image.new("RGB", (90, 60), (30, 120, 200))
    ImageDraw.Draw(image).ellipse((10, 5, 70, 50), fill=(250, 200, 20))
    if kind == "bmp":
        save(image.convert("P", palette=Image.ADAPTIVE, colors=64), folder / "ahead.bmp", "BMP")
    else:
        save(image, folder / f"ahead.{kind}", "JPEG" if kind == "jpeg" else "PNG")
    result = p.wine(p.tool("driver"), "drawn_ahead", rf"C:\pics\ahead.{kind}", r"C:\pics\now.bmp",
                    r"C:\pics\ahead.bmp" if kind != "bmp" else r"C:\pics\ahead2.bmp",
                    env={"WINEDEBUG": "+tid,trace+olepicture"}, timeout=120)
    assert result.returncode == 0, result.stderr[-3000:]
    out = winehost.Driven(winehost.json.loads(l) for l in result.stdout.decode("utf-8").splitlines() if l.strip())
    assert out.step("drawn_ahead")["picture"] == [90, 60]
    ahead = folder / ("ahead2.bmp" if kind == "bmp" else "ahead.bmp")
    assert (folder / "now.bmp").read_bytes() == ahead.read_bytes()
    loaders = {line.split(":", 1)[0] for line in result.stderr.decode("utf-8", "replace").splitlines()
               if OLE_LOADS in line}
    assert len(loaders) == threads, loaders  # the decode on the spot, and the one ahead


# ------------------------------------------------------ decoded once, or not at all

def test_the_system_logo_is_decoded_once_however_often_it_is_read(win64):
    p = win64
    seed_system(p)
    write_bmp(system_logo(p), (20, 40, 200), size=(64, 48))  # drawn through the OLE loader
    _, form_only = drive_traced(p, "form", start="host")  # the form's own default logo
    out, loads = drive_traced(p, "Input_REG", "form", "Input_REG", "Input_REG", "form", start="host")
    assert [f["preview"] for f in out.steps("form")] == [[64, 48], [64, 48]]
    assert loads - form_only == 1


def test_a_logo_that_is_already_120_by_120_at_24_bits_is_written_from_its_bytes(win64):
    p = win64
    seed_system(p)
    folder = p.install()

    def write(logo: bool) -> int:
        place_installation(folder, dict(NEW, ChangeBack="0"), logo=logo, back=False)
        result = p.wine(r"C:\Tarvik\Tarvik.exe", "/AUTO", "-QUIET", "-WRITE", cwd=folder, env=OLE_TRACE)
        assert result.returncode == 0, result.stderr[-2000:]
        return result.stderr.decode("utf-8", "replace").count(OLE_LOADS)

    assert write(False) >= 1  # the default logo is decoded: the trace sees the loader
    assert write(True) == 0  # the installation's logo never reached a decoder
    source, written = (folder / "OEMLogo.bmp").read_bytes(), system_logo(p).read_bytes()
    assert written[54:] == source[54:]
    assert len(written) == 54 + 120 * 360


def test_the_lock_screen_gets_a_picture_over_16_mb_fitted_and_a_png_under_it_as_it_is(make_prefix):
    p = make_prefix("win64", "win11ent")
    seed_system(p, backgrounds_folder=False)
    folder = p.install()
    place_installation(folder, NEW, logo=False, back=False)
    target = p.host_path(r"C:\windows\System32\oobe\INFO\backgrounds\backgroundDefault.jpg")
    small = encoded(photo(640, 480, 0.05), "PNG")
    noise = random.Random(7).randbytes(2400 * 2400 * 3)
    big = encoded(Image.frombytes("RGB", (2400, 2400), noise), "PNG")  # grain alone: over 17 MB
    assert len(big) > 16 << 20
    for content, fitted in ((small, False), (big, True)):
        (folder / "Back.jpg").write_bytes(content)
        run_ends(p, ["/AUTO", "-QUIET", "-WRITE"], cwd=folder)
        written = target.read_bytes()
        if not fitted:
            assert written == content
            continue
        assert written[:2] == b"\xff\xd8" and len(written) <= 16 << 20
        with Image.open(io.BytesIO(written)) as image:
            assert image.size == (1024, 768)
        assert (folder / "Back.jpg").read_bytes() == content
