"""The manuals' "Recipes that always run" (English and Chinese), as printed:
TarvikSetup.cmd where the $OEM$ folders put it and the answer-file snippet that
calls it (parsed, and its command checked against the script's place), and the
offline script of a Windows PE against a target on W:. Every command line the
manuals and Help.TXT print names the program that runs on the host it is printed
for."""

import re
import subprocess
import tempfile
from pathlib import Path
from xml.dom import minidom

import pytest

from manual_scripts import MANUALS, blocks, crlf, printed
from test_target import install_windows
from unattended_helpers import (NEW, OLD, check_block, describe, log_blocks, place_installation,
                                reg_values, same_pixels, seed_system)

APPLIED = {k: NEW[k] for k in OLD}
HELP = MANUALS["en"].parents[1] / "dist" / "Help.TXT"
SETUP = printed("recipes", "@echo off\nrem Run by the answer file")
PE = printed("recipes", "@echo off\nrem In Windows PE")
# How a script that serves more than one kind of host picks the program: a 64-bit
# PE runs no 32-bit program; x86 (a 32-bit Windows or PE, or a 32-bit cmd under
# WoW64) and ARM64 (which emulates x86) run Tarvik.exe.
PICK = ["set TARVIK=Tarvik.exe", 'if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" set TARVIK=Tarvik64.exe']


def run_script(p, bits: int, script: str, cwd: Path) -> subprocess.CompletedProcess:
    """cmd /c script in a cmd of that bitness: 64 says AMD64, 32 (under WoW64) x86.
    Debian's wine starts cmd as a 32-bit program; wine64 starts the 64-bit one."""
    loader = "/usr/lib/wine/wine64" if bits == 64 else "wine"
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        result = subprocess.run([loader, "cmd", "/c", script], env=p.env, cwd=cwd, stdout=out, stderr=err,
                                stdin=subprocess.DEVNULL, timeout=120)
        out.seek(0)
        err.seek(0)
        result.stdout, result.stderr = out.read(), err.read()
    return result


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
    assert r"sources\$OEM$\$1\Tarvik\Tarvik.exe, Tarvik64.exe" in layout
    assert r'"%SystemDrive%\Tarvik\%TARVIK%"' in recipe(manual, "@echo off\nrem Run by the answer file")


@pytest.mark.parametrize("script", SETUP.values(), ids=SETUP.keys())
def test_the_setup_script_brands_the_system_and_records_a_failure(win64, script):
    p = win64
    seed_system(p, backgrounds_folder=False)
    # C:\Tarvik, where $OEM$\$1\Tarvik lands; the 64-bit system's own program only,
    # so that the script can only succeed with the one it is to pick.
    folder = p.install(exe="Tarvik64")
    scripts = p.host_path(r"C:\windows\Setup\Scripts")
    scripts.mkdir(parents=True)
    (scripts / "TarvikSetup.cmd").write_bytes(crlf(script))
    log = scripts / "Tarvik.log"

    place_installation(folder)
    run = run_script(p, 64, r"C:\windows\Setup\Scripts\TarvikSetup.cmd", cwd=scripts)
    assert run.returncode == 0, run.stderr[-2000:]
    assert reg_values(p) == APPLIED
    assert not log.exists() and not (folder / "Tarvik_ERR.TXT").exists()
    assert [n for n in ("Instal.INI", "OEMLogo.bmp", "Back.jpg") if (folder / n).exists()] == []
    assert len(list((folder / "OEM" / "Backup").iterdir())) == 1

    # -DEL without Back.jpg: the exit code and the log in the script's record. A
    # 32-bit cmd names x86: Tarvik.exe, which WoW64 runs.
    (folder / "Tarvik64.exe").unlink()
    p.install(exe="Tarvik")
    place_installation(folder, back=False)
    run = run_script(p, 32, r"C:\windows\Setup\Scripts\TarvikSetup.cmd", cwd=scripts)
    assert run.returncode == 2
    assert log.read_bytes().decode("cp936").split() == ["Tarvik", "ended", "with", "2"]
    check_block(log_blocks(folder / "Tarvik_ERR.TXT")[0], 2, describe(p, 2))


@pytest.mark.parametrize("script", PE.values(), ids=PE.keys())
def test_the_pe_script_brands_the_applied_image_on_w(win64, script):
    p = win64
    w = p.add_drive("w")
    target = install_windows(w, "6.1", "Windows 7 Ultimate")
    seed_system(p)
    # Both programs on the medium, as the manual says; a 64-bit PE has no 32-bit
    # subsystem (which a Wine prefix cannot leave out: that part stands on paper),
    # so Tarvik.exe here is one that cannot start, and the run shows the pick.
    medium = p.install(r"C:\PE", exe="Tarvik64")
    (medium / "Tarvik.exe").write_bytes(b"MZ not for a 64-bit PE")
    (medium / "Tarvik-PE.cmd").write_bytes(crlf(script))
    place_installation(medium)

    run = run_script(p, 64, r"C:\PE\Tarvik-PE.cmd", cwd=medium)
    assert run.returncode == 0, (run.stdout, run.stderr[-2000:])
    assert same_pixels(target / "System32" / "OEMLOGO.BMP", medium / "OEMLogo.bmp")
    background = target / "System32" / "oobe" / "INFO" / "backgrounds" / "backgroundDefault.JPG"
    assert background.read_bytes() == (medium / "Back.jpg").read_bytes()
    assert reg_values(p) == OLD  # the running system is not the target
    assert not (w / "Tarvik_ERR.TXT").exists()

    # A failure is told where the script says, and in its exit code.
    (target / "System32" / "config" / "SOFTWARE").unlink()
    run = run_script(p, 64, r"C:\PE\Tarvik-PE.cmd", cwd=medium)
    assert run.returncode == 2
    assert "Tarvik ended with 2, see W:\\Tarvik_ERR.TXT" in run.stdout.decode("cp936", "replace")
    assert log_blocks(w / "Tarvik_ERR.TXT")[0][5] == "错误号码：2"


def test_help_txt_prints_the_same_scripts():
    """Help.TXT ships in the archive (the manual does not): its two scripts are the
    manual's, comment lines aside."""
    help_text = HELP.read_bytes().decode("gbk").replace("\r\n", "\n")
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


# Who runs what: a full Windows runs both programs (64-bit Windows has WoW64); a
# 64-bit Windows PE only Tarvik64.exe; a script for more than one kind of host
# picks one (PICK) and starts %TARVIK%.
BOTH = {"Tarvik.exe", "Tarvik64.exe"}
PE64 = {"Tarvik64.exe"}
PICKED = {"%TARVIK%"}
# Every printed command line of ours, by its switches (the text after the
# program; a key ending in a blank is the start of a line with words after it),
# and the host it is printed for. A line not here fails: say where it runs first.
PRINTED = {
    ("manual", "/AUTO -QUIET -BACKUP -WRITE -DEL"):
        ("the system Setup installs, or SetupComplete's: x86, amd64 or arm64", PICKED),
    ("manual", "/AUTO -QUIET -WRITE -TARGET:W:\\"): ("a Windows PE, 64-bit or 32-bit", PICKED),
    ("manual", "/AUTO -QUIET -WRITE -DEL"): ("a task sequence: its Windows PE or the full Windows", PICKED),
    ("manual", "/AUTO -QUIET -WRITE）"): ("the program's own message, either program's", BOTH),
    ("manual", "/AUTO -QUIET -XML"): ("a build PC, a full Windows", BOTH),
    ("manual", "/AUTO"): ("the rule of the command line, either program", BOTH),
    ("manual", "-TARGET:D:\\ "): ("a 64-bit Windows PE or Windows", PE64),
    ("manual", "/AUTO -BACKUP -WRITE -TARGET:C:\\mount "): ("a 64-bit Windows PE or Windows", PE64),
    ("manual", '/AUTO -WRITE "-TARGET:C:\\my mount" '): ("a 64-bit Windows PE or Windows", PE64),
    ("help", "/AUTO -BACKUP -WRITE -DEL -QUIET"): ("the switches, on a full Windows", BOTH),
    ("help", "/AUTO -QUIET -BACKUP -WRITE -DEL"): ("the system Setup installs: x86, amd64 or arm64", PICKED),
    ("help", "/AUTO -QUIET -WRITE -TARGET:W:\\"): ("a Windows PE, 64-bit or 32-bit", PICKED),
    ("help", "-TARGET:D:\\ "): ("a 64-bit Windows PE", PE64),
    # A fleet's 64-bit Windows: the management agent runs the 64-bit program.
    ("manual", "/AUTO -QUIET -CHECK"): ("a fleet's 64-bit Windows", PE64),
    ("manual", "/AUTO -QUIET -CHECK'"): ("a fleet's 64-bit Windows, from Ansible", PE64),
    ("manual", "/AUTO -QUIET -WRITE"): ("a fleet's 64-bit Windows", PE64),
    ("manual", "/AUTO -QUIET -WRITE'"): ("a fleet's 64-bit Windows, from Ansible", PE64),
    ("help", "/AUTO -QUIET -CHECK"): ("a fleet's 64-bit Windows", PE64),
}
COMMAND = re.compile(r'(Tarvik(?:64)?\.exe|%TARVIK%)"?[ \t]+((?:/AUTO|-TARGET:)[^`\n]*)', re.IGNORECASE)


def printed_commands() -> list[tuple[str, str, str, list[str]]]:
    """(file, the line's switches on, the program, the script's lines before it)."""
    out = []
    texts = [("manual", path.read_text("utf-8")) for path in MANUALS.values()]
    for name, text in texts + [("help", HELP.read_bytes().decode("gbk"))]:
        lines = text.replace("\r\n", "\n").splitlines()
        for at, line in enumerate(lines):
            for found in COMMAND.finditer(line):
                # The script it stands in: the lines since its @echo off.
                start = next((i for i in range(at, -1, -1) if lines[i].strip() == "@echo off"), None)
                script = [] if start is None else [l.strip() for l in lines[start:at]]
                out.append((name, found.group(2), found.group(1), script))
    return out


def test_every_printed_command_line_names_the_program_of_its_host():
    commands = printed_commands()
    seen = set()
    for name, command, program, script in commands:
        key = next((k for k in PRINTED if k[0] == name and (
            command == k[1] or k[1].endswith(" ") and (command + " ").startswith(k[1]))), None)
        assert key, f"{name}: {program} {command!r} is printed for which host? (add it to PRINTED)"
        seen.add(key)
        host, programs = PRINTED[key]
        assert program in programs, f"{name}: {command!r} starts {program}, but {host} runs {sorted(programs)}"
        if program == "%TARVIK%":
            assert script[-len(PICK):] == PICK, f"{name}: {command!r} does not pick the program: {script}"
    assert seen == set(PRINTED), set(PRINTED) - seen
    # Both texts print both scripts that pick, and say which program a 64-bit PE runs.
    assert sum(p == "%TARVIK%" for n, _, p, _ in commands if n == "help") == 2
    assert "64 位的 Windows PE 中请使用 Tarvik64.exe" in HELP.read_bytes().decode("gbk")
