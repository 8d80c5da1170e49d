"""The pictures, icons, manifest and version built into Tarvik.exe, and the files that
ship beside it: checked on the files themselves, on the installed layout, and under
Wine as Windows finds and decodes them inside the program."""

import io
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest
from PIL import Image, ImageChops

import winehost
from logon_pictures import LOCK_SCREEN_MAX_BYTES, WINDOWS_7_MAX_BYTES, check_built_in

sys.path.insert(0, str(winehost.SOURCE / "resources"))
import make_resources  # noqa: E402

SOURCE = winehost.SOURCE
BUILD = winehost.BUILD
RES = SOURCE / "resources"
DIST = SOURCE / "dist"
KEYS = ("Manufacturer", "Model", "SupportHours", "SupportPhone", "SupportURL", "Owner",
        "Organization", "ChangeBack", "OEMBackground")
JPEG_LIMIT = 256 * 1024


# ------------------------------------------------------------------ readers

def jpeg_frame(data: bytes) -> tuple[int, int, int, bool]:
    """(first frame marker, width, height, has JFIF) from the segments before the scan."""
    assert data[:2] == b"\xff\xd8", "no JPEG start"
    at, marker_found, width, height, jfif = 2, 0, 0, 0, False
    while at + 4 <= len(data) and data[at] == 0xFF:
        marker = data[at + 1]
        length = struct.unpack_from(">H", data, at + 2)[0]
        if marker == 0xE0 and data[at + 4:at + 9] == b"JFIF\0":
            jfif = True
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC) and not marker_found:
            marker_found = marker
            height, width = struct.unpack_from(">HH", data, at + 5)
        if marker == 0xDA:
            break
        at += 2 + length
    return marker_found, width, height, jfif


def check_jpeg(path: Path, size: tuple[int, int]) -> None:
    data = path.read_bytes()
    marker, width, height, jfif = jpeg_frame(data)
    assert marker == 0xC0, f"{path.name}: frame marker {marker:#x}, baseline is 0xc0"
    assert jfif, f"{path.name}: no JFIF header"
    assert (width, height) == size
    assert len(data) < JPEG_LIMIT
    assert data.endswith(b"\xff\xd9")
    with Image.open(path) as img:
        img.load()
        assert img.size == size and img.mode == "RGB"


def check_bmp(path: Path, bits: int = 24) -> None:
    data = path.read_bytes()
    palette = 4 * 256 if bits == 8 else 0
    size = 54 + palette + 120 * 120 * bits // 8
    assert len(data) == size
    magic, file_size, _, _, offset = struct.unpack_from("<2sIHHI", data, 0)
    info = struct.unpack_from("<IiiHHI", data, 14)
    assert (magic, file_size, offset) == (b"BM", size, 54 + palette)
    assert info == (40, 120, 120, 1, bits, 0), f"120 x 120, bottom-up, {bits}-bit, uncompressed"
    with Image.open(path) as img:
        img.load()
        assert img.size == (120, 120) and img.mode == ("P" if bits == 8 else "RGB")
        # a picture, not an empty canvas
        assert len(img.convert("RGB").getcolors(120 * 120) or []) > 16


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def ico_entries(data: bytes) -> list[dict]:
    """The images of an icon file: bitmaps (header, colour rows, mask) or PNG."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert (reserved, kind) == (0, 1)
    entries, end = [], 6 + 16 * count
    for i in range(count):
        w, h, colours, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", data,
                                                                            6 + 16 * i)
        assert offset == end, "images follow each other without gaps"
        end = offset + length
        image = data[offset:end]
        n = w or 256
        if image.startswith(PNG_SIGNATURE):
            # IHDR first: size, 8 bits a channel, colour type 6 (RGBA)
            assert image[12:16] == b"IHDR"
            assert struct.unpack_from(">IIBB", image, 16) == (n, n, 8, 6)
            with Image.open(io.BytesIO(image)) as img:
                img.load()
                assert img.size == (n, n) and img.mode == "RGBA"
                alpha = img.getchannel("A").tobytes()
            entries.append({"size": n, "bits": bits, "image": image, "png": True, "alpha": alpha})
            continue
        hsize, bw, bh, bplanes, bbits, compression = struct.unpack_from("<IiiHHI", image, 0)
        assert (hsize, bw, bh, bplanes, bbits, compression) == (40, n, 2 * n, 1, bits, 0)
        palette = 1024 if bits == 8 else 0
        colour_row = (n * bits + 31) // 32 * 4
        mask_row = (n + 31) // 32 * 4
        assert length == 40 + palette + colour_row * n + mask_row * n
        entries.append({"size": n, "bits": bits, "image": image, "png": False,
                        "alpha": image[40 + 3:40 + 4 * n * n:4] if bits == 32 else None,
                        "colour_row": colour_row, "mask_row": mask_row})
    assert end == len(data)
    return entries


def check_alpha(entry: dict) -> None:
    n, alpha = entry["size"], entry["alpha"]
    assert alpha.count(0) > 0, "transparent corners"
    assert alpha.count(255) > n * n // 2, "an opaque picture"
    if entry["png"]:
        return  # the mask is Windows' to make
    mask = entry["image"][40 + entry["colour_row"] * n:]
    for i, a in enumerate(alpha):
        row, col = divmod(i, n)
        masked = bool(mask[row * entry["mask_row"] + col // 8] & (0x80 >> (col % 8)))
        assert masked == (a == 0), f"mask and alpha disagree at pixel {i}"


def ini_values(path: Path) -> dict[str, str]:
    data = path.read_bytes()
    assert b"\r\n" in data and data.replace(b"\r\n", b"").count(b"\n") == 0, "CR LF lines"
    assert data.replace(b"\r\n", b"").count(b"\r") == 0
    lines = data.decode("gbk").split("\r\n")
    assert lines[0] == "[General]"
    pairs = [line.split("=", 1) for line in lines[1:] if line]
    assert [k for k, _ in pairs] == list(KEYS)
    values = dict(pairs)
    for key, value in values.items():
        assert 0 < len(value.encode("gbk")) <= 49, f"{path}: {key}"
    assert values["ChangeBack"] in ("0", "1") and values["OEMBackground"] in ("0", "1")
    return values


def presets(root: Path) -> list[Path]:
    return sorted(p for p in (root / "OEM" / "Preset").iterdir() if p.is_dir())


# ------------------------------------------------------------------ the files

def test_splash_resource():
    check_jpeg(RES / "splash.jpg", (450, 405))


def test_splash_stays_faithful_to_its_drawing():
    """The splash is cut to a byte size; this much of the picture stays. (The logon
    pictures are drawn by the program: test_apply and test_lock_screen hold what it
    writes to the same drawing.)"""
    with Image.open(RES / "splash.jpg") as img:
        img.load()
        fidelity = make_resources.psnr(make_resources.splash(make_resources.icon_master()), img)
    assert fidelity >= make_resources.PICTURE_PSNR, f"{fidelity:.2f} dB"


@pytest.mark.parametrize("driver", ["driver", "driver64"])
def test_the_drawn_logon_pictures_are_their_drawing_within_each_limit(win64, driver):
    """Each built-in logon picture as the program writes it (Tarvik.exe's and
    Tarvik64.exe's code, through the test driver), for Windows 7 and for the lock screen."""
    cases = [(id_, size, limit) for id_, size in ((101, (1024, 768)), (102, (1440, 900)),
                                                  (106, (1920, 1080)))
             for limit in (WINDOWS_7_MAX_BYTES, LOCK_SCREEN_MAX_BYTES)]
    steps = []
    for i, (id_, _, limit) in enumerate(cases):
        steps += ["built_in_logon", str(id_), str(limit), rf"C:\drawn{i}.jpg"]
    win64.drive(*steps, driver=driver)
    for i, (id_, size, limit) in enumerate(cases):
        check_built_in(win64.host_path(rf"C:\drawn{i}.jpg").read_bytes(), size, limit)


def test_logon_pictures_are_not_carried():
    """The program draws them: no JPEG of theirs in the resource script or the tree."""
    script = (RES / "tarvik.rc").read_text(encoding="utf-8")
    assert "logon_" not in script and "TARVIK_LOGON" not in script
    assert not list(RES.glob("logon_*"))


def test_default_logo_bitmap():
    check_bmp(RES / "default_logo.bmp", bits=8)


def test_default_logo_is_its_drawing_in_256_colours():
    """Tarvik.exe carries the default logo with a palette; no colour moved more than a step."""
    with Image.open(RES / "default_logo.bmp") as img:
        shown = img.convert("RGB")
    difference = ImageChops.difference(make_resources.default_logo().convert("RGB"), shown)
    assert max(high for _, high in difference.getextrema()) <= 1


def test_program_icon_has_five_alpha_images_largest_first_and_an_8_bit_48():
    app = ico_entries((RES / "tarvik_app.ico").read_bytes())
    assert [(e["size"], e["bits"]) for e in app] == [(n, 32) for n in (128, 64, 48, 32, 16)] + [
        (48, 8)]
    # PNG only where Windows before Vista never looks
    assert [e["png"] for e in app] == [True, True, False, False, False, False]
    for e in app[:5]:
        check_alpha(e)


def test_window_icon_file_is_the_program_icons_16_pixel_image():
    app = ico_entries((RES / "tarvik_app.ico").read_bytes())
    window = ico_entries((RES / "tarvik_icon.ico").read_bytes())
    assert [(e["size"], e["bits"], e["png"]) for e in window] == [(16, 32, False)]
    check_alpha(window[0])
    assert window[0]["image"] == app[4]["image"], "the same picture"


def test_help_text_is_gbk_with_crlf():
    data = (DIST / "Help.TXT").read_bytes()
    assert data.replace(b"\r\n", b"").count(b"\n") == 0 and data.replace(b"\r\n", b"").count(b"\r") == 0
    text = data.decode("gbk")
    for needle in ("/AUTO -BACKUP -WRITE -DEL", "Instal.INI", "OEMLogo.bmp", "Back.jpg",
                   "Tarvik_ERR.TXT", "OEM\\Preset", "OEM\\Backup", "2.0.17"):
        assert needle in text, needle


def test_presets_are_complete_and_distinct():
    folders = presets(DIST)
    assert len(folders) >= 2
    logos = set()
    for folder in folders:
        values = ini_values(folder / "OEMINFO.INI")
        check_bmp(folder / "OEMLOGO.BMP")
        logos.add((folder / "OEMLOGO.BMP").read_bytes())
        if (folder / "BACK.JPG").exists():
            check_jpeg(folder / "BACK.JPG", (1024, 768))
        assert values["Manufacturer"]
    logos.add((RES / "default_logo.bmp").read_bytes())
    assert len(logos) == len(folders) + 1, "each maker has its own logo"
    assert any((f / "BACK.JPG").exists() for f in folders)


# ------------------------------------------------------------------ the executable

# Each build, the objdump that reads it, its arch mark in tarvik_imports.txt and its
# PE magic.
BUILDS = {"Tarvik": ("i686-w64-mingw32-objdump", "x86", "010b"),
          "Tarvik64": ("x86_64-w64-mingw32-objdump", "x64", "020b")}


def objdump(program: str) -> str:
    tool = BUILDS[program][0]
    return subprocess.run([tool, "-p", str(BUILD / f"{program}.exe")],
                          capture_output=True, text=True, check=True).stdout


@pytest.mark.parametrize("program", BUILDS)
def test_imports_only_known_dlls(program):
    """Whatever the loader binds before the entry runs must come from the system, so
    every static import is a KnownDLL on every host from Vista on; comctl32 and
    comdlg32 are loaded by hand from the system folder, version.dll not at all."""
    out = objdump(program)
    dlls = {d.lower() for d in re.findall(r"DLL Name: (\S+)", out)}
    assert "kernel32.dll" in dlls
    known = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "ole32.dll",
             "oleaut32.dll", "msvcrt.dll", "shell32.dll", "shlwapi.dll"}
    assert dlls <= known, dlls - known
    assert re.search(rf"^Magic\s+{BUILDS[program][2]}", out, re.M), "its own bitness"
    assert ("pei-x86-64" in out) == (program == "Tarvik64")


def imported_functions(out: str) -> set[str]:
    found, dll = set(), None
    for line in out.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1)
            continue
        m = re.match(r"^\s+[0-9a-f]+\s+\d+\s+(\S+)$", line)
        if dll and m:
            found.add(f"{dll}!{m.group(1)}")
    return found


@pytest.mark.parametrize("program", BUILDS)
def test_imports_are_the_checked_in_list(program):
    arch = BUILDS[program][1]
    listed = set()
    for line in (Path(__file__).parent / "tarvik_imports.txt").read_text().splitlines():
        words = line.split()
        if words and not line.startswith("#") and words[1:] in ([], [arch]):
            listed.add(words[0])
    got = imported_functions(objdump(program))
    assert got, "no imports read"
    assert not got - listed, f"new imports (XP has them?): {sorted(got - listed)}"
    assert not listed - got, f"no longer imported: {sorted(listed - got)}"
    # Vista and later: the loader of XP refuses a program that imports them.
    newer = {"GetTickCount64", "InitializeSRWLock", "AcquireSRWLockExclusive",
             "InitOnceExecuteOnce", "GetFileInformationByHandleEx", "SetDefaultDllDirectories",
             "CreateSymbolicLinkW", "GetFinalPathNameByHandleW", "QueryFullProcessImageNameW",
             "SetFileInformationByHandle", "IsWow64Process2"}
    assert not {f.split("!")[1] for f in got} & newer
    assert not {f.split("!")[1] for f in delayed_functions()} & newer


DELAYED = ("user32", "gdi32", "ole32", "oleaut32")


def delayed_functions(arch: str | None = None) -> set[str]:
    """DLL!name of every function in the delay-import libraries' .def files; with an
    architecture ("x86", "x64"), those of that build only."""
    found = set()
    for name in DELAYED:
        text = (SOURCE / "cmake" / "delayed" / f"{name}.def").read_text()
        dll = re.search(r'^LIBRARY "(\S+)"', text, re.M).group(1)
        for line in text.splitlines():
            if not line.strip() or line.startswith((";", "LIBRARY", "EXPORTS")):
                continue
            entry, _, only = line.partition(";")
            if arch and only.strip() and only.strip() != arch:
                continue
            found.add(f"{dll}!{entry.split('@')[0].strip()}")
    return found


@pytest.mark.parametrize("program,arch,objdump", [
    ("Tarvik", "x86", "i686-w64-mingw32-objdump"),
    ("Tarvik64", "x64", "x86_64-w64-mingw32-objdump")])
def test_window_libraries_are_bound_on_first_call_only(program, arch, objdump):
    """The window's and the pictures' DLLs are not in the import table (the loader
    would start them with every run), and every function of their .def files is
    linked: each has its name entry in the delay-import tables."""
    exe = BUILD / f"{program}.exe"
    out = subprocess.run([objdump, "-p", str(exe)], capture_output=True, text=True, check=True).stdout
    dlls = {d.lower() for d in re.findall(r"DLL Name: (\S+)", out)}
    assert not dlls & {f"{name}.dll" for name in DELAYED}, dlls
    image = exe.read_bytes()
    delayed = delayed_functions(arch)
    assert delayed
    # A hint/name entry: two bytes of hint (the high one small), the name, a zero.
    unused = [f for f in sorted(delayed) if not re.search(
        rb"(?<![A-Za-z0-9_])" + re.escape(f.split("!")[1].encode()) + rb"\x00", image)]
    assert not unused, f"in a .def but not called: {unused}"
    for name in DELAYED:
        dll = next(f for f in delayed if f.lower().startswith(name)).split("!")[0]
        assert dll.encode() + b"\x00" in image, dll


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    target = tmp_path_factory.mktemp("install")
    subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(target)], check=True,
                   capture_output=True)
    return target


def test_install_lays_out_the_distribution(installed):
    for program in BUILDS:
        assert (installed / f"{program}.exe").read_bytes() == (BUILD / f"{program}.exe").read_bytes()
    assert (installed / "Help.TXT").read_bytes() == (DIST / "Help.TXT").read_bytes()
    shipped = {p.relative_to(DIST) for p in (DIST / "OEM").rglob("*")}
    got = {p.relative_to(installed) for p in (installed / "OEM").rglob("*")}
    assert got == shipped
    for rel in shipped:
        if (DIST / rel).is_file():
            assert (installed / rel).read_bytes() == (DIST / rel).read_bytes(), rel
    assert {p.name for p in presets(installed)} == {p.name for p in presets(DIST)}


# ------------------------------------------------------------------ under Wine

@pytest.mark.parametrize("arch,program", [("win64", "Tarvik"), ("win32", "Tarvik"),
                                          ("win64", "Tarvik64")])
def test_windows_sees_the_resources(request, arch, program, installed):
    """Tarvik.exe (and Tarvik64.exe), installed into the prefix, read through FindResource,
    the OLE picture loader, ExtractIcon, the version API and the profile-string reader."""
    prefix = request.getfixturevalue(arch)
    folder = prefix.host_path(r"C:\Tarvik")
    subprocess.run(["cp", "-a", f"{installed}/.", str(folder)], check=True)
    dump = prefix.host_path(r"C:\dump")
    dump.mkdir()
    result = prefix.wine(prefix.tool("tarvik_wine_tests"), "--gtest_filter=Resources.*",
                        env={"TARVIK_EXE": f"C:\\Tarvik\\{program}.exe",
                             "TARVIK_RESOURCE_DUMP": r"C:\dump",
                             "TARVIK_PRESETS": r"C:\Tarvik\OEM\Preset"},
                        timeout=180)
    out = result.stdout.decode("utf-8", "replace")
    assert result.returncode == 0, out + result.stderr.decode("utf-8", "replace")
    assert "SKIPPED" not in out and "[  PASSED  ]" in out, out

    # The bytes Windows hands out are the committed files, unchanged.
    for name, source in (("103.ico", "tarvik_icon.ico"), ("104.bmp", "default_logo.bmp"),
                         ("105.jpg", "splash.jpg")):
        assert (dump / name).read_bytes() == (RES / source).read_bytes(), name
    # The PNG images, as Windows decoded them for the program icon, are the pixels drawn.
    for e in ico_entries((RES / "tarvik_app.ico").read_bytes()):
        if e["png"]:
            with Image.open(io.BytesIO(e["image"])) as img:
                drawn = img.tobytes("raw", "BGRA")
            assert (dump / f"icon{e['size']}.bgra").read_bytes() == drawn, e["size"]

    manifest = ET.fromstring((dump / "manifest.xml").read_bytes())
    ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3"}
    identity = manifest.find("v1:assemblyIdentity", ns).attrib
    # Each build declares its own architecture, for itself and for Common Controls 6.
    arch_name = {"Tarvik": ("X86", "x86"), "Tarvik64": ("amd64", "amd64")}[program]
    assert identity == {"name": "IsUserAdmin", "version": "1.0.0.0",
                        "processorArchitecture": arch_name[0], "type": "win32"}
    level = manifest.find(".//v3:requestedExecutionLevel", ns).attrib
    assert level == {"level": "requireAdministrator", "uiAccess": "false"}
    dep = manifest.find("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns).attrib
    assert dep == {"type": "win32", "name": "Microsoft.Windows.Common-Controls",
                   "version": "6.0.0.0", "processorArchitecture": arch_name[1],
                   "publicKeyToken": "6595b64144ccf1df", "language": "*"}
    # Aware of each monitor's DPI: PerMonitorV2 where Windows 10 knows it, else per
    # monitor (8.1: true/pm), else the system's DPI (Vista and 7 read "true").
    settings = "urn:schemas-microsoft-com:asm.v3"
    aware = manifest.find(f"{{{settings}}}application/{{{settings}}}windowsSettings"
                          "/{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware")
    awareness = manifest.find(f"{{{settings}}}application/{{{settings}}}windowsSettings"
                              "/{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness")
    assert aware is not None and aware.text.strip() == "true/pm"
    assert awareness is not None and [v.strip() for v in awareness.text.split(",")] == ["PerMonitorV2",
                                                                                           "PerMonitor"]
    # Vista, 7, 8, 8.1, and 10 and 11, which share one Id.
    compat = {"c": "urn:schemas-microsoft-com:compatibility.v1"}
    assert [e.get("Id") for e in manifest.iterfind("c:compatibility/c:application/c:supportedOS", compat)] == [
        "{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"]

    # What Windows read from each preset (folder names intact, values in code page 936).
    seen = {}
    for line in (dump / "presets.txt").read_bytes().decode("utf-8").splitlines():
        name, key, value = line.split("\t")
        seen[(name, key)] = bytes.fromhex(value)
    expected = {}
    for folder_path in presets(DIST):
        for key, value in ini_values(folder_path / "OEMINFO.INI").items():
            expected[(folder_path.name, key)] = value.encode("gbk")
    assert seen == expected
