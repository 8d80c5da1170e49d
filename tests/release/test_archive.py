"""The release archive: cpack makes Tarvik-<version>.zip from the Windows build, and
it holds the installed program folder exactly, named by the executable's own
version resource."""

import importlib.util
import os
import struct
import subprocess
import zipfile
from pathlib import Path

import pytest

SOURCE = Path(os.environ.get("TARVIK_SOURCE", Path(__file__).resolve().parents[2]))
# The manuals the archive carries, by the Markdown they are made from.
MANUALS = {"Manual-zh.TXT": "manual.zh-CN.md", "Manual-en.TXT": "manual.md"}
BUILD = Path(os.environ.get("TARVIK_WINDOWS_BUILD", SOURCE / "build" / "windows"))
CMAKE = os.environ.get("TARVIK_CMAKE", "/usr/bin/cmake")
CPACK = os.environ.get("TARVIK_CPACK", "/usr/bin/cpack")


def resource_version(exe: Path) -> str:
    """major.minor.revision from VS_FIXEDFILEINFO, as the program reads it."""
    data = exe.read_bytes()
    # The resource's own signature, after its key: the code holds the number too.
    block = data.find("VS_VERSION_INFO".encode("utf-16-le"))
    at = data.find(struct.pack("<I", 0xFEEF04BD), block) if block > 0 else -1
    assert at > 0, "no version resource"
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls & 0xFFFF}"


def tree(root: Path) -> dict[str, bytes]:
    return {p.relative_to(root).as_posix(): p.read_bytes()
            for p in sorted(root.rglob("*")) if p.is_file()}


@pytest.fixture(scope="module")
def made(tmp_path_factory):
    work = tmp_path_factory.mktemp("release")
    subprocess.run([CPACK, "--config", str(BUILD / "CPackConfig.cmake"), "-B", str(work / "out")],
                   check=True, capture_output=True, timeout=600)
    subprocess.run([CMAKE, "--install", str(BUILD), "--prefix", str(work / "installed")],
                   check=True, capture_output=True, timeout=600)
    return work


def test_the_archive_is_named_by_the_version_resource(made):
    version = resource_version(BUILD / "Tarvik.exe")
    assert version == "2.0.17"
    assert [p.name for p in (made / "out").glob("*.zip")] == [f"Tarvik-{version}.zip"]


def test_the_archive_holds_the_installed_folder_and_nothing_else(made):
    [archive] = (made / "out").glob("*.zip")
    installed = tree(made / "installed")
    with zipfile.ZipFile(archive) as z:
        assert z.testzip() is None
        files = {info.filename: z.read(info) for info in z.infolist() if not info.is_dir()}
        chinese = [info for info in z.infolist() if not info.filename.isascii()]
    assert files == installed
    # The folder as users get it: at the archive's root, no test programs beside it.
    presets = sorted(p.name for p in (SOURCE / "dist" / "OEM" / "Preset").iterdir())
    expected = {"Tarvik.exe", "Tarvik64.exe", "Help.TXT"} | set(MANUALS) | {
        f"OEM/Preset/{name}/{file.name}"
        for name in presets for file in (SOURCE / "dist" / "OEM" / "Preset" / name).iterdir()}
    assert set(files) == expected
    assert files["Tarvik.exe"] == (BUILD / "Tarvik.exe").read_bytes()
    assert files["Tarvik64.exe"] == (BUILD / "Tarvik64.exe").read_bytes()
    # The preset folders' Chinese names are marked as UTF-8, so unpackers read them right.
    assert chinese and all(info.flag_bits & 0x800 for info in chinese)


def manual_text():
    found = importlib.util.spec_from_file_location("manual_text", SOURCE / "scripts" / "manual_text.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def test_the_manuals_are_plain_text_notepad_reads_made_from_the_current_docs(made):
    [archive] = (made / "out").glob("*.zip")
    convert = manual_text().convert
    with zipfile.ZipFile(archive) as z:
        for name, source in MANUALS.items():
            data = z.read(name)
            # Notepad before Windows 10 1903 takes a file without the signature for ANSI.
            assert data.startswith(b"\xef\xbb\xbf"), name
            text = data.decode("utf-8")
            assert "\n" not in text.replace("\r\n", ""), name
            assert "`" not in text and "](" not in text, name
            assert text == convert((SOURCE / "docs" / source).read_text(encoding="utf-8")), name
        help_text = z.read("Help.TXT").decode("gbk")
    # Help names the Chinese manual by its place in the archive, and nothing outside it.
    assert "Manual-zh.TXT" in help_text and "docs/" not in help_text
