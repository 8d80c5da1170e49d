"""The manuals' "Recipes that always run" (English and Chinese), as printed:
TarvikSetup.cmd where the $OEM$ folders put it and the answer-file snippet that calls
it (parsed, and its command checked against the script's place), and the offline
script of a Windows PE against a target on W:."""

import re

import pytest
from xml.dom import minidom

from manual_scripts import MANUALS, blocks, crlf, printed
from test_target import install_windows
from unattended_helpers import (NEW, OLD, check_block, describe, log_blocks, place_installation,
                                reg_values, same_pixels, seed_system)

APPLIED = {k: NEW[k] for k in OLD}
SETUP = printed("recipes", "@echo off\nrem Run by the answer file")
PE = printed("recipes", "@echo off\nrem In Windows PE")


def recipe(manual: str, first_line: str) -> str:
    found = [b for b in blocks(manual, "recipes") if b.startswith(first_line)]
    assert len(found) == 1, blocks(manual, "recipes")
    return found[0]


@pytest.mark.parametrize("manual", MANUALS)
def test_the_answer_file_recipe_parses_and_calls_the_script_where_oem_puts_it(manual):
    document = minidom.parseString(recipe(manual, "<?xml").encode("utf-8"))
    root = document.documentElement
    assert (root.tagName, root.getAttribute("xmlns")) == ("unattend", "urn:schemas-microsoft-com:unattend")
    (settings,) = root.getElementsByTagName("settings")
    assert settings.getAttribute("pass") == "specialize"
    (component,) = settings.getElementsByTagName("component")
    assert component.getAttribute("name") == "Microsoft-Windows-Deployment"
    assert component.getAttribute("processorArchitecture") == "amd64"
    (command,) = component.getElementsByTagName("RunSynchronousCommand")
    assert command.getAttribute("wcm:action") == "add"
    fields = {n.tagName: n.firstChild.data for n in command.childNodes if n.nodeType == n.ELEMENT_NODE}
    assert fields == {"Order": "1", "Description": "Tarvik",
                      "Path": r'cmd /c "%WINDIR%\Setup\Scripts\TarvikSetup.cmd"'}
    # The layout puts the script there and the program where the script calls it.
    layout = recipe(manual, r"sources\$OEM$")
    assert r"sources\$OEM$\$$\Setup\Scripts\TarvikSetup.cmd" in layout
    assert r"sources\$OEM$\$1\Tarvik\Tarvik.exe" in layout
    assert r'"%SystemDrive%\Tarvik\Tarvik.exe"' in recipe(manual, "@echo off\nrem Run by the answer file")


@pytest.mark.parametrize("script", SETUP.values(), ids=SETUP.keys())
def test_the_setup_script_brands_the_system_and_records_a_failure(win64, script):
    p = win64
    seed_system(p, backgrounds_folder=False)
    folder = p.install()  # C:\Tarvik, where $OEM$\$1\Tarvik lands
    scripts = p.host_path(r"C:\windows\Setup\Scripts")
    scripts.mkdir(parents=True)
    (scripts / "TarvikSetup.cmd").write_bytes(crlf(script))
    log = scripts / "Tarvik.log"

    place_installation(folder)
    run = p.wine("cmd", "/c", r"C:\windows\Setup\Scripts\TarvikSetup.cmd", cwd=scripts, timeout=120)
    assert run.returncode == 0, run.stderr[-2000:]
    assert reg_values(p) == APPLIED
    assert not log.exists() and not (folder / "Tarvik_ERR.TXT").exists()
    assert [n for n in ("Instal.INI", "OEMLogo.bmp", "Back.jpg") if (folder / n).exists()] == []
    assert len(list((folder / "OEM" / "Backup").iterdir())) == 1

    # -DEL without Back.jpg: the exit code and the log in the script's record.
    place_installation(folder, back=False)
    run = p.wine("cmd", "/c", r"C:\windows\Setup\Scripts\TarvikSetup.cmd", cwd=scripts, timeout=120)
    assert run.returncode == 2
    assert log.read_bytes().decode("cp936").split() == ["Tarvik", "ended", "with", "2"]
    check_block(log_blocks(folder / "Tarvik_ERR.TXT")[0], 2, describe(p, 2))


@pytest.mark.parametrize("script", PE.values(), ids=PE.keys())
def test_the_pe_script_brands_the_applied_image_on_w(win64, script):
    p = win64
    w = p.add_drive("w")
    target = install_windows(w, "6.1", "Windows 7 Ultimate")
    seed_system(p)
    # The program the script starts from its own folder, as the medium holds it.
    [program] = re.findall(r'"%~dp0(\w+)\.exe"', script)
    medium = p.install(r"C:\PE", exe=program)
    (medium / "Tarvik-PE.cmd").write_bytes(crlf(script))
    place_installation(medium)

    run = p.wine("cmd", "/c", r"C:\PE\Tarvik-PE.cmd", cwd=medium, timeout=120)
    assert run.returncode == 0, (run.stdout, run.stderr[-2000:])
    assert same_pixels(target / "System32" / "OEMLOGO.BMP", medium / "OEMLogo.bmp")
    background = target / "System32" / "oobe" / "INFO" / "backgrounds" / "backgroundDefault.JPG"
    assert background.read_bytes() == (medium / "Back.jpg").read_bytes()
    assert reg_values(p) == OLD  # the running system is not the target
    assert not (w / "Tarvik_ERR.TXT").exists()

    # A failure is told where the script says, and in its exit code.
    (target / "System32" / "config" / "SOFTWARE").unlink()
    run = p.wine("cmd", "/c", r"C:\PE\Tarvik-PE.cmd", cwd=medium, timeout=120)
    assert run.returncode == 2
    assert "Tarvik ended with 2, see W:\\Tarvik_ERR.TXT" in run.stdout.decode("cp936", "replace")
    assert log_blocks(w / "Tarvik_ERR.TXT")[0][5] == "错误号码：2"


def test_help_txt_prints_the_same_scripts():
    """Help.TXT ships in the archive (the manual does not): its two scripts are the
    manual's, comment lines aside."""
    help_text = (MANUALS["en"].parents[1] / "dist" / "Help.TXT").read_bytes().decode("gbk").replace("\r\n", "\n")
    scripts, current = [], None
    for line in help_text.splitlines():
        if line.strip() == "@echo off":
            current = []
            scripts.append(current)
        if current is not None:
            if line.startswith("         "):
                current.append(line.strip())
            else:
                current = None
    readme = [[l for l in b.strip().splitlines() if not l.startswith("rem ")]
              for b in blocks("en", "recipes") if b.startswith("@echo off")]
    assert scripts == readme
