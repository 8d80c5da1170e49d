#!/usr/bin/python3
"""Draws every picture that Tarvik carries or ships, and writes the shipped texts.

Run from anywhere (Debian packages python3-pil and fonts-wqy-microhei):

    /usr/bin/python3 resources/make_resources.py

It rewrites, in this folder: default_logo.bmp,
splash.jpg, tarvik_icon.ico, tarvik_app.ico; and in dist/: Help.TXT and the example
presets under OEM/Preset/. The outputs are committed, so building needs none of this.
Everything is drawn from gradients, shapes and text; a fixed seed keeps the grain the
same from run to run. The logon pictures are not written: the program draws them
itself, and logon_picture() is the reference its tests hold them to.
"""

from __future__ import annotations

import io
import math
import random
import struct
from pathlib import Path

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont, ImageMath

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
DIST = ROOT / "dist"
FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"

# The background picker of the program accepts pictures up to this size.
JPEG_LIMIT = 256 * 1024
JPEG_TARGET = 240 * 1000
# The splash is the smallest file that stays this faithful to its drawing (PSNR in
# dB), and must come out under this size.
SPLASH_TARGET = 28_000
PICTURE_PSNR = 38.0
VERSION = "2.0.17"


def font(size: int) -> ImageFont.FreeTypeFont:
    return ImageFont.truetype(FONT, size)


def lerp(a, b, t: float):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def vertical_gradient(size, stops) -> Image.Image:
    """stops: [(position 0..1, (r, g, b)), ...] from top to bottom."""
    w, h = size
    column = Image.new("RGB", (1, h))
    px = column.load()
    for y in range(h):
        t = y / max(h - 1, 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                px[0, y] = lerp(c0, c1, (t - p0) / (p1 - p0 or 1))
                break
    return column.resize(size, Image.BILINEAR)


def grain(size, amount: int, seed: int) -> Image.Image:
    """Fine, even noise around mid-grey; it hides banding in the gradients."""
    rng = random.Random(seed)
    w, h = size
    noise = Image.frombytes("L", size, rng.randbytes(w * h))
    return noise.point(lambda v: 128 + (v - 128) * amount // 128)


def add_grain(img: Image.Image, amount: int, seed: int) -> Image.Image:
    g = grain(img.size, amount, seed).filter(ImageFilter.GaussianBlur(0.6)).convert("RGB")
    return ImageChops.add(img, g, 1.0, -128)


def glow(canvas: Image.Image, centre, radius, colour, strength: float) -> None:
    """A soft round light, screened onto the canvas."""
    w, h = canvas.size
    mask = Image.new("L", canvas.size, 0)
    cx, cy = centre
    ImageDraw.Draw(mask).ellipse((cx - radius, cy - radius, cx + radius, cy + radius),
                                 fill=round(255 * strength))
    mask = mask.filter(ImageFilter.GaussianBlur(radius * 0.6))
    canvas.paste(Image.composite(ImageChops.screen(canvas, Image.new("RGB", canvas.size, colour)),
                                 canvas, mask))


def ribbon(canvas: Image.Image, base, amp, phase, waves, thickness, colour, strength, blur) -> None:
    """A translucent band between two sine curves across the whole width."""
    w, h = canvas.size
    mask = Image.new("L", canvas.size, 0)
    top, bottom = [], []
    for i in range(0, w + 8, 8):
        x = i / w
        y = base * h + amp * h * math.sin(2 * math.pi * (waves * x + phase))
        t = thickness * h * (0.6 + 0.4 * math.sin(2 * math.pi * (0.7 * x + phase * 1.3)))
        top.append((i, y))
        bottom.append((i, y + t))
    ImageDraw.Draw(mask).polygon(top + bottom[::-1], fill=round(255 * strength))
    mask = mask.filter(ImageFilter.GaussianBlur(blur))
    canvas.paste(Image.composite(ImageChops.screen(canvas, Image.new("RGB", canvas.size, colour)),
                                 canvas, mask))


def jpeg_bytes(img: Image.Image, target: int = JPEG_TARGET, low: int = 60, high: int = 95) -> bytes:
    """Baseline JFIF at the best quality whose file still fits the target."""
    best = None
    while low <= high:
        q = (low + high) // 2
        buf = io.BytesIO()
        img.save(buf, "JPEG", quality=q, optimize=True, progressive=False, subsampling="4:2:0",
                 dpi=(96, 96))
        if buf.tell() <= target:
            best, low = buf.getvalue(), q + 1
        else:
            high = q - 1
    if best is None or len(best) >= JPEG_LIMIT:
        raise SystemExit(f"no quality keeps {img.size} under {target} bytes")
    return best


def psnr(original: Image.Image, copy: Image.Image) -> float:
    """Peak signal-to-noise ratio of the copy against the original over R, G and B, in dB."""
    histogram = ImageChops.difference(original.convert("RGB"), copy.convert("RGB")).histogram()
    squares = sum(count * (i % 256) ** 2 for i, count in enumerate(histogram))
    mse = squares / (original.width * original.height * 3)
    return math.inf if mse == 0 else 10 * math.log10(255 ** 2 / mse)


def bmp24(img: Image.Image) -> bytes:
    """Uncompressed 24-bit Windows bitmap, bottom row first, rows padded to 4 bytes."""
    img = img.convert("RGB")
    w, h = img.size
    stride = (w * 3 + 3) & ~3
    raw = img.tobytes("raw", "BGR", stride, -1)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(raw), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(raw), 3780, 3780, 0, 0)
    return header + info + raw


# ------------------------------------------------------------------ logon pictures
#
# The program draws these itself at run time (pictures/logon_picture.cpp), by the same
# steps in single precision: each layer's light is a mask made of plain functions
# (no rasterised shapes, no blur of them), the grain comes from Python's own
# Mersenne Twister, which the program carries too. Each channel is kept as its
# distance from white, which a screened layer multiplies by (1 - mask * colour / 255).

LOGON_STOPS = [(0.0, (10, 32, 66)), (0.55, (22, 86, 122)), (0.8, (44, 128, 146)), (1.0, (86, 160, 160))]


def _f(values, size) -> Image.Image:
    img = Image.new("F", size)
    img.putdata(values)
    return img


def _screen(channels, mask: Image.Image, colour) -> list[Image.Image]:
    return [ImageMath.eval("u * (1 - m * k)", u=u, m=mask, k=c / 255) for u, c in zip(channels, colour)]


def logon_glow(channels, size, centre, radius, colour, strength):
    """A soft round light: a disc of this radius, as if blurred by 0.6 of it."""
    w, h = size
    cx, cy = centre
    two_var = 2 * 0.61 * radius * radius
    row = _f([strength * 0.82 * math.exp(-((x - cx) ** 2) / two_var) for x in range(w)], (w, 1))
    column = _f([math.exp(-((y - cy) ** 2) / two_var) for y in range(h)], (1, h))
    mask = ImageMath.eval("a * b", a=row.resize(size, Image.NEAREST), b=column.resize(size, Image.NEAREST))
    return _screen(channels, mask, colour)


def ribbon_span(size, x, base, amp, phase, waves, thickness, blur):
    """The band's top and bottom in column x, and the rows its light reaches."""
    w, h = size
    xf = x / w
    top = base * h + amp * h * math.sin(2 * math.pi * (waves * xf + phase))
    bottom = top + thickness * h * (0.6 + 0.4 * math.sin(2 * math.pi * (0.7 * xf + phase * 1.3)))
    first = max(0, math.floor(top - 4 * blur))
    last = min(h - 1, math.ceil(bottom + 4 * blur))
    return top, bottom, first, last


def logon_ribbon(channels, size, base, amp, phase, waves, thickness, colour, strength, blur):
    """A translucent band between two sine curves across the whole width, its edges
    blurred across the band."""
    w, h = size
    # Column by column (a transposed picture), zero outside the rows it reaches.
    values = [0.0] * (w * h)
    scale = 1 / (blur * math.sqrt(2))
    for x in range(w):
        top, bottom, first, last = ribbon_span(size, x, base, amp, phase, waves, thickness, blur)
        at = x * h
        for y in range(first, last + 1):
            values[at + y] = strength * 0.5 * (math.erf((y - top) * scale) - math.erf((y - bottom) * scale))
    mask = _f(values, (h, w)).transpose(Image.Transpose.TRANSPOSE)
    return _screen(channels, mask, colour)


def logon_grain_sum(size, seed) -> Image.Image:
    """Noise of +-12 around 128, summed over 3 x 3 neighbours (wrapping at the edges)
    with weights 1 4 1 by 1 4 1: 36 times a blur of about 0.6 pixel."""
    w, h = size
    noise = Image.frombytes("L", size, random.Random(seed).randbytes(w * h))
    grain = noise.point(lambda v: 128 + (v - 128) * 12 // 128).convert("F")
    rows = ImageMath.eval("a + 4 * b + c", a=ImageChops.offset(grain, 1, 0), b=grain,
                          c=ImageChops.offset(grain, -1, 0))
    return ImageMath.eval("a + 4 * b + c", a=ImageChops.offset(rows, 0, 1), b=rows,
                          c=ImageChops.offset(rows, 0, -1))


def logon_picture(size) -> Image.Image:
    w, h = size
    column = []
    for y in range(h):
        t = y / max(h - 1, 1)
        for (p0, c0), (p1, c1) in zip(LOGON_STOPS, LOGON_STOPS[1:]):
            if p0 <= t <= p1:
                f = (t - p0) / (p1 - p0)
                column.append(tuple(255 - (a + (b - a) * f) for a, b in zip(c0, c1)))
                break
    channels = [_f([c[k] for c in column], (1, h)).resize(size, Image.NEAREST) for k in range(3)]
    for centre, radius, colour, strength in logon_glows(size):
        channels = logon_glow(channels, size, centre, radius, colour, strength)
    for base, amp, phase, waves, thickness, colour, strength, blur in LOGON_RIBBONS:
        channels = logon_ribbon(channels, size, base, amp, phase, waves, thickness, colour, strength,
                                blur * h)
    grain = logon_grain_sum(size, w * h)
    # Rounded to the nearest: the conversion to 8 bits cuts the fraction off.
    return Image.merge("RGB", [ImageMath.eval("convert((255 - u) + g / 36 - 127.5, 'L')", u=u, g=grain)
                               for u in channels])


def logon_glows(size):
    """(centre, radius, colour, strength): two large lights, then 14 small ones placed
    by Python's generator seeded with the width."""
    w, h = size
    glows = [((w * 0.72, h * 0.30), h * 0.34, (70, 140, 190), 0.45),
             ((w * 0.18, h * 0.78), h * 0.26, (60, 150, 150), 0.35)]
    rng = random.Random(w)
    for _ in range(14):
        x, y = rng.uniform(0, w), rng.uniform(0.1 * h, 0.9 * h)
        glows.append(((x, y), rng.uniform(0.01, 0.04) * h, (150, 200, 220), rng.uniform(0.1, 0.25)))
    return glows


# (base, amplitude, phase, waves, thickness, colour, strength, blur as a share of the height)
LOGON_RIBBONS = [
    (0.58, 0.05, 0.10, 1.1, 0.05, (120, 200, 220), 0.30, 0.012),
    (0.63, 0.04, 0.35, 0.9, 0.03, (160, 220, 230), 0.25, 0.008),
    (0.70, 0.06, 0.62, 1.3, 0.06, (90, 170, 190), 0.22, 0.02),
    (0.52, 0.03, 0.85, 0.7, 0.02, (200, 235, 240), 0.18, 0.004),
]


# ------------------------------------------------------------------ the icon

def icon_master(size: int = 512) -> Image.Image:
    """The program's mark: a monitor on a blue tile, drawn large and then reduced."""
    s = size / 512
    tile = vertical_gradient((size, size), [(0.0, (33, 150, 243)), (1.0, (13, 71, 161))])
    tile.putalpha(255)
    mask = Image.new("L", (size, size), 0)
    ImageDraw.Draw(mask).rounded_rectangle((16 * s, 16 * s, 496 * s, 496 * s), 100 * s, fill=255)
    out = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    out.paste(tile, (0, 0), mask)
    d = ImageDraw.Draw(out)
    d.rounded_rectangle((88 * s, 112 * s, 424 * s, 352 * s), 28 * s, fill=(255, 255, 255, 255))
    screen = vertical_gradient((round(296 * s), round(200 * s)),
                               [(0.0, (38, 198, 218)), (1.0, (0, 121, 140))])
    out.paste(screen, (round(108 * s), round(132 * s)))
    d.rectangle((186 * s, 164 * s, 326 * s, 196 * s), fill=(255, 255, 255, 255))
    d.rectangle((240 * s, 164 * s, 272 * s, 304 * s), fill=(255, 255, 255, 255))
    d.rectangle((228 * s, 352 * s, 284 * s, 392 * s), fill=(255, 255, 255, 255))
    d.rounded_rectangle((160 * s, 384 * s, 352 * s, 412 * s), 14 * s, fill=(255, 255, 255, 255))
    return out


ICON_SIZES = (128, 64, 48, 32, 16)
# Windows Vista and later read PNG images in an icon, at any size: a fraction of the
# bytes. The 16-pixel one stays a bitmap for the window's small icon, and the 8-bit
# 48-pixel one for XP's shell, which reads no PNG (the program does not run there).
PNG_ABOVE = 16


def icon_images() -> list[Image.Image]:
    master = icon_master()
    return [master.resize((n, n), Image.LANCZOS) for n in ICON_SIZES]


def mask_rows(img: Image.Image, threshold: int) -> bytes:
    """1-bit AND mask, bottom row first: 1 where the pixel is transparent."""
    w, h = img.size
    stride = ((w + 31) // 32) * 4
    alpha = img.getchannel("A").load()
    out = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(w):
            if alpha[x, y] < threshold:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def dib32(img: Image.Image) -> bytes:
    w, h = img.size
    colour = img.tobytes("raw", "BGRA", 0, -1)
    mask = mask_rows(img, 1)
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + mask


def dib8(img: Image.Image) -> bytes:
    """Palette image; the AND mask carries the transparency."""
    w, h = img.size
    flat = Image.new("RGB", img.size, (255, 255, 255))
    flat.paste(img, (0, 0), img)
    pal = flat.quantize(256, method=Image.MEDIANCUT, dither=Image.NONE)
    colours = pal.getpalette()[:768]
    colours += [0] * (768 - len(colours))
    palette = b"".join(bytes((colours[i + 2], colours[i + 1], colours[i], 0)) for i in range(0, 768, 3))
    stride = (w + 3) & ~3
    pixels = pal.tobytes("raw", "P", stride, -1)
    mask = mask_rows(img, 128)
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 8, 0, len(pixels) + len(mask), 0, 0, 256, 0)
    return header + palette + pixels + mask


def png(img: Image.Image) -> bytes:
    """An icon image in the PNG form that Windows Vista and later read."""
    buf = io.BytesIO()
    img.save(buf, "PNG", optimize=True)
    return buf.getvalue()


def ico(entries: list[tuple[int, int, bytes]]) -> bytes:
    """entries: (size, bits per pixel, DIB or PNG bytes), written in the order given."""
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, bits, data in entries:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, _, data in entries)


def bmp8(img: Image.Image) -> bytes:
    """Uncompressed 8-bit Windows bitmap, bottom row first: the picture in the 256
    colours that cover most of it (no dithering), rows padded to 4 bytes."""
    pal = img.convert("RGB").quantize(256, method=Image.Quantize.MAXCOVERAGE, dither=Image.Dither.NONE)
    colours = pal.getpalette()[:768]
    colours += [0] * (768 - len(colours))
    palette = b"".join(bytes((colours[i + 2], colours[i + 1], colours[i], 0)) for i in range(0, 768, 3))
    w, h = img.size
    stride = (w + 3) & ~3
    raw = pal.tobytes("raw", "P", stride, -1)
    offset = 54 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(raw), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(raw), 3780, 3780, 256, 0)
    return header + info + palette + raw


# ------------------------------------------------------------------ logos

def logo_canvas() -> tuple[Image.Image, ImageDraw.ImageDraw]:
    img = Image.new("RGB", (480, 480), (255, 255, 255))
    return img, ImageDraw.Draw(img)


def centred_text(d: ImageDraw.ImageDraw, y: float, text: str, size: int, colour, width=480) -> None:
    f = font(size)
    box = d.textbbox((0, 0), text, font=f)
    d.text(((width - (box[2] - box[0])) / 2 - box[0], y - box[1]), text, font=f, fill=colour)


def finish_logo(img: Image.Image) -> Image.Image:
    return img.resize((120, 120), Image.LANCZOS)


def default_logo() -> Image.Image:
    img, d = logo_canvas()
    tile = vertical_gradient((400, 400), [(0.0, (144, 156, 170)), (1.0, (84, 96, 112))])
    mask = Image.new("L", (400, 400), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, 399, 399), 72, fill=255)
    img.paste(tile, (40, 40), mask)
    d.rounded_rectangle((72, 72, 408, 408), 52, outline=(255, 255, 255), width=8)
    centred_text(d, 170, "OEM", 128, (255, 255, 255))
    d.line((150, 330, 330, 330), fill=(220, 226, 232), width=8)
    return finish_logo(img)


def star(cx, cy, outer, inner, points=5, turn=-90.0):
    pts = []
    for i in range(points * 2):
        r = outer if i % 2 == 0 else inner
        a = math.radians(turn + 180.0 * i / points)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def logo_xinghe() -> Image.Image:
    img, d = logo_canvas()
    disc = vertical_gradient((300, 300), [(0.0, (40, 53, 147)), (1.0, (16, 22, 70))])
    mask = Image.new("L", (300, 300), 0)
    ImageDraw.Draw(mask).ellipse((0, 0, 299, 299), fill=255)
    img.paste(disc, (90, 20), mask)
    d.ellipse((60, 120, 420, 220), outline=(255, 193, 7), width=10)
    d.polygon(star(240, 170, 62, 26), fill=(255, 255, 255))
    for x, y, r in ((160, 90, 10), (320, 100, 8), (300, 250, 7), (170, 250, 6)):
        d.polygon(star(x, y, r * 2, r * 0.8, 4, -90), fill=(255, 236, 179))
    centred_text(d, 352, "星河电脑", 88, (26, 35, 126))
    return finish_logo(img)


def logo_beichen() -> Image.Image:
    img, d = logo_canvas()
    d.polygon(star(240, 160, 150, 34, 4, -90), fill=(198, 40, 40))
    d.polygon(star(240, 160, 90, 22, 4, -45), fill=(239, 83, 80))
    d.ellipse((222, 142, 258, 178), fill=(255, 255, 255))
    centred_text(d, 352, "北辰科技", 88, (183, 28, 28))
    return finish_logo(img)


def logo_qingsong() -> Image.Image:
    img, d = logo_canvas()
    greens = ((46, 125, 50), (56, 142, 60), (67, 160, 71))
    for top, half, colour in ((30, 70, greens[2]), (90, 105, greens[1]), (160, 140, greens[0])):
        d.polygon(((240, top), (240 - half, top + 120), (240 + half, top + 120)), fill=colour)
    d.rectangle((222, 280, 258, 320), fill=(121, 85, 72))
    d.line((120, 324, 360, 324), fill=(165, 214, 167), width=6)
    centred_text(d, 352, "青松装机", 88, (27, 94, 32))
    return finish_logo(img)


# ------------------------------------------------------------------ splash

def splash(mark: Image.Image) -> Image.Image:
    w, h = 450, 405
    img = vertical_gradient((w, h), [(0.0, (250, 252, 255)), (1.0, (222, 234, 246))])
    band = vertical_gradient((w, 150), [(0.0, (21, 101, 192)), (1.0, (13, 71, 161))])
    glow(band, (400, 20), 120, (66, 165, 245), 0.5)
    glow(band, (300, 150), 70, (41, 121, 255), 0.35)
    img.paste(band, (0, 0))
    d = ImageDraw.Draw(img)
    d.line((0, 150, w, 150), fill=(100, 181, 246), width=2)
    icon = mark.resize((96, 96), Image.LANCZOS)
    img.paste(icon, (34, 27), icon)
    d.text((148, 26), "Tarvik", font=font(54), fill=(255, 255, 255))
    d.text((152, 98), "OEM 信息设置工具", font=font(22), fill=(187, 222, 251))
    d.text((34, 176), "为您的电脑设置：", font=font(17), fill=(55, 71, 79))
    items = ("制造商、型号与支持信息", "OEM 商标图片", "注册用户与注册单位", "Windows 7 登录界面")
    for i, item in enumerate(items):
        y = 210 + i * 30
        d.ellipse((40, y + 7, 48, y + 15), fill=(30, 136, 229))
        d.text((60, y), item, font=font(17), fill=(38, 50, 56))
    d.line((34, 342, w - 34, 342), fill=(176, 190, 197), width=1)
    d.text((34, 356), f"版本 {VERSION}", font=font(14), fill=(96, 125, 139))
    note = "本画面将在两秒后自动关闭"
    f = font(14)
    box = d.textbbox((0, 0), note, font=f)
    d.text((w - 34 - (box[2] - box[0]), 356), note, font=f, fill=(96, 125, 139))
    return img


# ------------------------------------------------------------------ a preset's background

def starry_back(size=(1024, 768)) -> Image.Image:
    w, h = size
    img = vertical_gradient(size, [(0.0, (6, 10, 36)), (0.6, (20, 30, 80)), (1.0, (48, 40, 100))])
    ribbon(img, 0.30, 0.10, 0.2, 0.6, 0.22, (90, 80, 170), 0.35, h * 0.06)
    ribbon(img, 0.36, 0.08, 0.3, 0.6, 0.08, (170, 150, 230), 0.25, h * 0.03)
    d = ImageDraw.Draw(img)
    rng = random.Random(936)
    for _ in range(900):
        x, y = rng.uniform(0, w), rng.uniform(0, h)
        v = rng.randint(120, 255)
        r = rng.choice((0.6, 0.8, 1.0, 1.4))
        d.ellipse((x - r, y - r, x + r, y + r), fill=(v, v, min(255, v + 20)))
    for _ in range(12):
        glow(img, (rng.uniform(0, w), rng.uniform(0, h * 0.8)), rng.uniform(4, 10), (255, 255, 230),
             0.9)
    return add_grain(img, 12, seed=1024)


# ------------------------------------------------------------------ texts

def gbk_crlf(text: str) -> bytes:
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("gbk")


PRESETS = {
    "星河电脑": {
        "Manufacturer": "星河电脑有限公司",
        "Model": "星河 XH-7 家用台式机",
        "SupportHours": "每天 8:30-21:30",
        "SupportPhone": "400-600-7788",
        "SupportURL": "http://www.xinghe-pc.example.cn/support",
        "Owner": "星河电脑用户",
        "Organization": "星河电脑",
        "ChangeBack": "1",
        "OEMBackground": "1",
    },
    "北辰科技": {
        "Manufacturer": "北辰科技",
        "Model": "北辰 BC-500 商用电脑",
        "SupportHours": "周一至周五 9:00-18:00",
        "SupportPhone": "010-6000-5566",
        "SupportURL": "http://www.beichen-tech.example.cn",
        "Owner": "北辰科技客户",
        "Organization": "北辰科技有限公司",
        "ChangeBack": "1",
        "OEMBackground": "0",
    },
    "青松装机": {
        "Manufacturer": "青松装机工作室",
        "Model": "青松 QS 组装电脑",
        "SupportHours": "周一至周六 10:00-20:00",
        "SupportPhone": "0571-8800-1234",
        "SupportURL": "http://www.qingsong.example.cn",
        "Owner": "用户",
        "Organization": "青松装机",
        "ChangeBack": "0",
        "OEMBackground": "1",
    },
}

# The nine keys in the order that a backup writes them.
KEYS = ("Manufacturer", "Model", "SupportHours", "SupportPhone", "SupportURL", "Owner",
        "Organization", "ChangeBack", "OEMBackground")


def oeminfo(values: dict[str, str]) -> bytes:
    lines = ["[General]"] + [f"{k}={values[k]}" for k in KEYS]
    data = gbk_crlf("\n".join(lines) + "\n")
    for k in KEYS:
        size = len(values[k].encode("gbk"))
        if not 0 < size <= 49:
            raise SystemExit(f"{k}: {size} bytes, the program reads 1 to 49")
    return data


HELP = """\
Tarvik {version}  OEM 信息设置工具  使用说明
======================================================

一、用途
  Tarvik 为装机人员设置 Windows "系统属性"中显示的 OEM 信息：
  制造商、型号、服务时间、服务电话、支持链接和 OEM 商标图片；同时可以设置
  Windows 的注册用户与注册单位，在 Windows 7 上还可以更换登录界面的背景图片，
  在 Windows 10/11 企业版、教育版和 Windows 11 SE 上可以更换锁屏界面的图片。
  程序需要以管理员身份运行。
  Tarvik64.exe 用于 64 位 Windows 和 64 位 Windows PE；
  Tarvik.exe 用于 32 位 Windows 和 32 位 Windows PE。两者功能相同，
  共用程序目录下的 OEM\\Preset 和 OEM\\Backup。
  完整的使用手册是程序目录下的 Manual-zh.TXT（英文版：Manual-en.TXT），
  用记事本打开即可。

二、主窗口
  预设方案      下拉列表。第一项"我的OEM"显示本机当前的设置；其余各项是
                程序目录下 OEM\\Preset 中的预设方案。
  查看备份(&E)  勾选后列表改为显示 OEM\\Backup 中的备份，取消则显示预设方案。
  商标          单击文本框选择商标图片（BMP、JPG、PNG、GIF 等），左侧显示预览，
                保存时写成 120 x 120 的位图（与显示缩放无关）。
  制造商、型号、服务时间、服务电话、支持链接、注册用户、注册单位
                直接在文本框中修改。
  Win7登录界面 / Win10/11锁屏界面
                单击文本框选择图片（JPG、PNG 等；文件类型选"所有图片"可列出
                PNG、TIFF、ICO、WMF、EMF、BMP、GIF、JPG）。Windows 7 只显示小于
                256,000 字节的 JPG，其他图片照样可选，程序提示一行，保存时按屏幕
                分辨率转成这样的 JPG（用 -TARGET 时保持图片原有比例，长边最多
                1920）；Windows 10/11 超过 16 MB 的图片同样转换，不超过的须是
                JPG、PNG 或 BMP 图片。原文件不变。
                "修改界面"：保存时更换登录（锁屏）界面；
                "恢复默认"：保存时恢复系统默认的登录（锁屏）界面。
                Windows 10/11 只有企业版和教育版支持锁屏图片；
                其他版本的 Windows 上这一栏不可用。
  退出程序(&Q)  关闭程序。
  帮助支持(&H)  用记事本打开本说明（Windows 文件夹中没有记事本时，例如
                Windows PE，用 System32 中的记事本）。
  备份OEM(&B)   把本机当前的设置备份到 OEM\\Backup\\年月日-时分秒 文件夹。
  保存OEM(&S)   把窗口中的设置写入系统。

三、方案文件夹
  每个预设方案或备份是一个文件夹，包含：
    OEMINFO.INI   方案内容，[General] 一节，九个键都必须有值：
                  Manufacturer、Model、SupportHours、SupportPhone、SupportURL、
                  Owner、Organization、ChangeBack（1 = 修改登录界面）、
                  OEMBackground（1 = 使用自定义图片，0 = 恢复默认）。
                  每个值最多 49 个字节（按系统代码页计算，一个汉字占两个字节；系统使用
                  UTF-8 代码页时占三个字节）。
                  另有两个可选键，只用于 Windows 10/11：SupportProvider（"获取帮助"
                  中显示的支持提供商，没有时写入 Manufacturer）和 SupportAppURL
                  （支持应用的协议，有时才写入；没有时删除系统中原有的，
                  以免"获取帮助"打开以前厂商的应用）。
                  文件可以保存为 ANSI（GBK）、UTF-8（带或不带签名）或
                  UTF-16 LE（记事本的"Unicode"）。不带签名时，只有读作 UTF-8
                  确实是中文（或西文单词）的文件才按 UTF-8 读，其余按 GBK 读；
                  UTF-8 文件中有损坏的字节、文件大于 64KB 时报告"分析配置文件时
                  错误！"并说明原因和字节位置。值中含有 GBK 无法表示的字符时
                  报告"分析配置文件时错误！"并指出键名，什么也不写入。值中的
                  NUL 字符结束该值。
    OEMLOGO.BMP   商标图片，可选；没有时使用程序自带的默认商标。
    BACK.JPG      登录或锁屏图片，可选；没有时按屏幕比例使用程序自带的图片。
  在 OEM\\Preset 下新建文件夹即可增加自己的预设方案，文件夹名就是列表中
  显示的名称。
  方案文件或其所在的任何一级文件夹是链接（符号链接、目录联接或硬链接）时，
  程序拒绝使用该方案（错误号码 1005）。

四、自动装机模式（无窗口）
  命令行以 /AUTO 开头时不显示窗口，按开关工作：
      Tarvik.exe /AUTO -BACKUP -WRITE -DEL -QUIET
  -BACKUP   先备份本机当前的设置（OEM\\Backup\\年月日-时分秒）；所有文件都完整
            写入后备份才会显示，否则删除该备份并记录错误（例如磁盘已满）；
  -WRITE    读取程序目录下的 Instal.INI（格式同 OEMINFO.INI）并写入系统，
            同时使用程序目录下的 OEMLogo.bmp（商标）和 Back.jpg（登录或锁屏图片）；
            缺少的 System32\\oobe\\INFO\\backgrounds 文件夹会自动创建；
            OEMLogo.bmp 存在但无法使用（不是图片、过大或是链接）时不写入任何内容，
            并记录错误；
  -XML      把方案写成 Windows 安装程序的应答文件 Tarvik_OEM.xml，商标写成
            OEMLOGO.BMP，都放在当前目录（请不要在程序目录中运行）；当前目录是
            Windows 文件夹或其下的文件夹（例如 C:\\Windows\\System32）时什么也
            不做，记录错误 1007；
  -DEL      完成后删除 Instal.INI、OEMLogo.bmp 和 Back.jpg（只读的也删除：
            删除被拒绝时先去掉只读属性，例如从光盘复制来的文件）；每个文件都
            尝试删除，没有删掉的每个记录一条错误（Windows 的错误号码），
            以第一个错误号码退出；
  -QUIET    什么也不显示：出错时只写错误记录并以错误号码作为退出码结束，
            从不打开窗口或对话框（也不显示系统的"插入磁盘"或程序崩溃对话框）。
            命令行必须以 /AUTO 开始（-TARGET:文件夹 可以写在任何位置），
            否则记录错误 1006 并以退出码 1006 结束；带 -QUIET 时，以 - 或 /
            开头却不是本程序开关的词（例如 -BAKCUP、--BACKUP、/BACKUP，或含有
            形近的西里尔字母、全角字母）使程序什么也不做，记录错误 87（指出
            该词）并以退出码 87 结束；不带 -QUIET 时这样的词被忽略；
  -TARGET:文件夹  处理未运行的 Windows（例如 Windows PE 中刚释放的映像），
            例如 -TARGET:W:\\ 。
  -CHECK    只检查，不写入任何内容：按 -WRITE 的方式读取 Instal.INI 等文件，
            与系统现有的注册表值、商标位图、登录或锁屏图片及其策略值逐项比较。
            退出码 0 = 本机已带有此配置，1 = 有不同之处，其他 = 检查出错
            （错误号码，写入错误记录；不同之处不写入错误记录）。调用者重定向
            标准输出时，每个不同之处输出一行 UTF-8 文本：项目、系统的值、配置的值，
            用制表符分隔；全部相同时输出一行"相同：本机已带有此配置"。
            只能与 -QUIET、-TARGET 同用，与 -WRITE、-BACKUP、-DEL 或 -XML
            同用时什么也不做，记录错误 87 并以退出码 87 结束。
  开关可以任意组合，不区分大小写，每个开关前后要有空格；无论书写顺序如何，
  总是按备份、写入、应答文件、删除的顺序执行。全部完成后程序以 0 退出。
  Tarvik.exe 是 32 位程序；64 位的 Windows PE 中请使用 Tarvik64.exe。

  总能运行的调用方法：
  1. 应答文件的 specialize 阶段（每次安装都运行，与产品密钥无关）：
     把两个程序和 Instal.INI 等文件放到安装介质的 sources\\$OEM$\\$1\\Tarvik\\，
     把下面的 TarvikSetup.cmd 放到 sources\\$OEM$\\$$\\Setup\\Scripts\\：
         @echo off
         cd /d "%SystemDrive%\\Tarvik"
         set TARVIK=Tarvik.exe
         if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" set TARVIK=Tarvik64.exe
         start /wait "" "%SystemDrive%\\Tarvik\\%TARVIK%" /AUTO -QUIET -BACKUP -WRITE -DEL
         set TARVIK_EXIT=%ERRORLEVEL%
         if not "%TARVIK_EXIT%"=="0" >> "%WINDIR%\\Setup\\Scripts\\Tarvik.log" echo Tarvik ended with %TARVIK_EXIT%
         exit /b %TARVIK_EXIT%
     并在应答文件 specialize 阶段的 Microsoft-Windows-Deployment 组件中加入
     RunSynchronous 命令：cmd /c "%WINDIR%\\Setup\\Scripts\\TarvikSetup.cmd"
     （也可以放在 oobeSystem 阶段 Microsoft-Windows-Shell-Setup 的
     FirstLogonCommands 中）。完整示例见 Manual-zh.TXT。
  2. 在 Windows PE 中处理刚释放的映像（例如释放到 W:\\），脚本与两个程序放在
     同一文件夹（Windows 10/11 的 PE 只有 64 位，运行 Tarvik64.exe）：
         @echo off
         cd /d W:\\
         set TARVIK=Tarvik.exe
         if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" set TARVIK=Tarvik64.exe
         start /wait "" "%~dp0%TARVIK%" /AUTO -QUIET -WRITE -TARGET:W:\\
         set TARVIK_EXIT=%ERRORLEVEL%
         if not "%TARVIK_EXIT%"=="0" echo Tarvik ended with %TARVIK_EXIT%, see W:\\Tarvik_ERR.TXT
         exit /b %TARVIK_EXIT%
  3. SetupComplete.cmd（%WINDIR%\\Setup\\Scripts\\）：注意，安装时使用了 OEM
     产品密钥（例如品牌机重装）时 Windows 不运行 SetupComplete.cmd，
     企业版和 Windows Server 除外；这种情况请用第 1 种方法。
  程序放在网络共享上时请用 UNC 路径（\\\\服务器\\共享\\Tarvik\\Tarvik64.exe）调用：
  以管理员身份运行的进程看不到用户映射的网络驱动器号。
  脚本中请用 start /wait 启动程序，并在下一行用 %ERRORLEVEL% 读取退出码；
  上面的脚本按 %PROCESSOR_ARCHITECTURE% 选择程序：AMD64 时用 Tarvik64.exe，
  其他（x86、ARM64）用 Tarvik.exe。

  批量管理（Intune、Configuration Manager、Ansible、组策略）：把程序文件夹放到
  C:\\Program Files\\Tarvik，以 SYSTEM 身份在该文件夹中运行（错误记录也在那里）：
      "C:\\Program Files\\Tarvik\\Tarvik64.exe" /AUTO -QUIET -CHECK
  退出码 0 表示已应用；为 1 时再运行 /AUTO -QUIET -WRITE。
  Intune Win32 应用的自定义检测脚本、Configuration Manager 的脚本检测方法：
  -CHECK 退出码为 0 时向 STDOUT 写一行并以 0 退出（= 已安装），否则什么也不写。
  Intune 修正（Remediations）的检测脚本：-CHECK 不为 0 时以 1 退出（= 需要修正），
  修正脚本运行 -WRITE。PowerShell 中请用 Start-Process -Wait -PassThru 等待程序
  （窗口程序不会被 & 调用等待）。完整脚本见 Manual-zh.TXT 的"核对（-CHECK）与批量管理"。

五、错误记录和退出码
  自动装机模式出错时，程序把系统、版本、时间、错误号码和错误描述（共八行）
  追加到当前目录下的 Tarvik_ERR.TXT 中。之前完成的工作保留，之后的工作不再进行。
  -WRITE 失败（退出码不为 0）时系统保持原样：写入前先读取并检查所有内容（配置、
  商标、登录或锁屏图片、注册表项的写入权限），有问题时什么也不写；写到一半失败时
  把已写入的值和文件全部恢复，再以第一个错误号码退出。无法恢复的内容写在错误
  描述的"；未能复原："之后。窗口中的"保存OEM"（包括恢复备份）和 -TARGET 也一样。
  不带 -QUIET 时，出错后打开主窗口，关闭窗口后以错误号码退出；以下两种情况
  显示消息框后直接结束：系统低于 Vista、配置文件缺少键。
  带 -QUIET 时从不打开窗口，也不显示任何消息框，这两种情况也写入错误记录，
  程序以错误号码作为退出码结束。
  备份不完整（例如磁盘已满）时删除该备份，记录错误，以错误号码退出。
  程序意外崩溃时也追加一条记录（错误号码为异常代码），卸载已加载的目标
  注册表，不显示任何对话框，并以该异常代码退出。
  退出码：
    0            要求的工作全部完成（-CHECK：本机已带有此配置）
    1            -CHECK：有不同之处（-CHECK 出错的错误号码恰为 1 时以 51 退出）
    87           -CHECK 与 -WRITE、-BACKUP、-DEL 或 -XML 同用
    2、3、5 等   文件错误（Windows 的错误号码：2 找不到文件，3 找不到路径，
                 5 拒绝访问）
    70           写入注册表时出错！（删除时：删除注册表时出错！），
                 例如注册表项的权限不允许写入
    1002         不支持您的操作系统！（低于 Vista）
    1003         写入失败（备份的配置文件读回时不完整；备份的文件写不进去时
                 是 Windows 的错误号码，例如 112 磁盘已满）
    1004         分析配置文件时错误！（缺少键，或值含有代码页无法表示的字符）
    1005         文件是链接（符号链接、目录联接或硬链接），拒绝使用
    1006         命令行有误：-QUIET 只用于以 /AUTO 开始的命令行
    87           命令行有误：不是本程序的开关（带 -QUIET 时）
    1007         -XML 在 Windows 文件夹中运行
    1101 至 1104 -TARGET 的目标不能使用，或 Windows PE 中没有或有多个可选的系统
    7、51        内存不足；其他无法说明的错误
    其他         图片错误（平台的错误号码，作为退出码时是负数）

六、离线目标（-TARGET）与 Windows PE
  Tarvik64.exe -TARGET:D:\\ 修改 D:\\Windows 这个未运行的系统（在 PE 中刚部署的
  映像，或用 DISM 挂载的映像；32 位 PE 中用 Tarvik.exe）。在 Windows PE 中
  不给 -TARGET 时，程序在各固定磁盘上查找已安装的 Windows：只有能加载的注册表
  才算；找到多个时列表中显示每个系统的说明，
  例如 E:\\Windows — Windows 11 Pro 64bit [10.0.26100]；
  被 BitLocker 锁定的磁盘显示为"已被 BitLocker 锁定"，请先解锁。
  目标注册表中的路径（商标、锁屏图片）只在目标内查找：指向其他磁盘、网络
  共享、设备或用 .. 跳出目标的路径一律不打开，备份中记为没有。
  目标中 Windows、System32、config、oobe、INFO、backgrounds 任何一层是链接
  时拒绝使用（错误号码 1005）。目标的注册表无法卸载时写入 Tarvik_ERR.TXT，
  其错误号码作为退出码。
""".format(version=VERSION)


# ------------------------------------------------------------------ main

def write(path: Path, data: bytes) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    print(f"{len(data):8d}  {path.relative_to(ROOT)}")


def libjpeg_tables(quality: int) -> dict[int, list[int]]:
    """The encoder's own quantisation tables at this quality (0 brightness, 1 colour)."""
    buf = io.BytesIO()
    Image.new("RGB", (8, 8)).save(buf, "JPEG", quality=quality)
    with Image.open(buf) as img:
        return {k: list(v) for k, v in img.quantization.items()}


def jpeg_at(img: Image.Image, quality: int, colour: int | None, subsampling: str = "4:2:0") -> bytes:
    """Baseline JFIF, brightness at this quality and colour at its own (None: the same)."""
    buf = io.BytesIO()
    tables = [libjpeg_tables(quality)[0], libjpeg_tables(colour or quality)[1]]
    img.save(buf, "JPEG", qtables=tables, optimize=True, progressive=False, subsampling=subsampling,
             dpi=(96, 96))
    return buf.getvalue()


def faithful_jpeg(path: Path, drawn: Image.Image, target: int,
                  colour: int | None = None, subsampling: str = "4:2:0") -> None:
    """Writes the smallest file (the lowest brightness quality) that stays faithful to
    the drawing; it must fit the target."""
    best, low, high = None, 1, 100
    while low <= high:
        q = (low + high) // 2
        data = jpeg_at(drawn, q, colour, subsampling)
        with Image.open(io.BytesIO(data)) as img:
            fidelity = psnr(drawn, img)
        if fidelity >= PICTURE_PSNR:
            best, high = (data, fidelity), q - 1
        else:
            low = q + 1
    if best is None or len(best[0]) > target:
        raise SystemExit(f"{path.name}: no file under {target} bytes keeps {PICTURE_PSNR} dB")
    write(path, best[0])
    print(f"{'':8}  PSNR {best[1]:.2f} dB")


def main() -> None:
    # In Tarvik.exe 256 colours are enough: the drawing has a few hundred, and none
    # is more than one step from its own.
    write(HERE / "default_logo.bmp", bmp8(default_logo()))

    images = icon_images()
    entries = [(img.width, 32, png(img) if img.width > PNG_ABOVE else dib32(img)) for img in images]
    write(HERE / "tarvik_app.ico", ico(entries + [(48, 8, dib8(images[ICON_SIZES.index(48)]))]))
    # The window's small icon, made from this file, is the program icon's 16-pixel image.
    write(HERE / "tarvik_icon.ico", ico([e for e in entries if e[0] == 16]))

    # The splash's sharp edges and small text keep their colour only unsubsampled,
    # which at the same fidelity is the smaller file.
    faithful_jpeg(HERE / "splash.jpg", splash(icon_master()), SPLASH_TARGET, subsampling="4:4:4")

    write(DIST / "Help.TXT", gbk_crlf(HELP))
    logos = {"星河电脑": logo_xinghe, "北辰科技": logo_beichen, "青松装机": logo_qingsong}
    for name, values in PRESETS.items():
        folder = DIST / "OEM" / "Preset" / name
        write(folder / "OEMINFO.INI", oeminfo(values))
        write(folder / "OEMLOGO.BMP", bmp24(logos[name]()))
    write(DIST / "OEM" / "Preset" / "星河电脑" / "BACK.JPG", jpeg_bytes(starry_back()))


if __name__ == "__main__":
    main()
