"""-QUIET under Wine: nothing is shown, every failure is logged, and the exit code
that a script reads from %ERRORLEVEL% is the failure's number; and the same runs
without -QUIET, which show what they always showed and exit with that number."""

import subprocess
from pathlib import Path

import pytest
from PIL import Image

from manual_scripts import MANUALS, blocks, crlf

from unattended_helpers import (NEW, OLD, check_block, describe, log_blocks, place_installation,
                                reg_values, seed_system)

APPLIED = {k: NEW[k] for k in OLD}
INSTALLATION = ("Instal.INI", "OEMLogo.bmp", "Back.jpg")
# A script of the kind the manual shows: the program's exit code as the script sees it.
# (Wine's own exit status keeps only its low byte, as on any POSIX system.)
RUNNER = r"C:\run_tarvik.cmd"
RUNNER_TEXT = ('@echo off\r\nstart /wait "" "C:\\Tarvik\\Tarvik.exe" %*\r\n'
               'echo exit=%ERRORLEVEL%\r\n')
MISSING_KEY = "分析配置文件时错误！ 区域：General 键：Organization"


def install_runner(p) -> None:
    p.host_path(RUNNER).write_bytes(RUNNER_TEXT.encode("ascii"))


def exit_of(output: bytes) -> int:
    lines = [l for l in output.decode("cp936", "replace").splitlines() if l.startswith("exit=")]
    assert len(lines) == 1, output
    return int(lines[0][5:])


def run_quiet(p, args, cwd: Path) -> int:
    """Runs Tarvik.exe through the script while a watcher waits for any message box.
    A box would hold the program until someone answers it; the watcher would answer
    it and report it."""
    watcher = p.start(p.tool("msgbox"), "3000")
    try:
        result = p.wine("cmd", "/c", RUNNER, *args, cwd=cwd, timeout=90)
    finally:
        seen, _ = watcher.communicate(timeout=60)
    assert watcher.returncode == 1, f"{args}: a message box was shown: {seen!r}"
    return exit_of(result.stdout)


def screen_is_blank(p, name: str) -> bool:
    shot = Path(p.path) / f"{name}.png"
    p.display.screenshot(shot)
    with Image.open(shot) as image:
        return all(low == high for low, high in image.convert("RGB").getextrema())


def present(folder: Path) -> list[str]:
    return [name for name in INSTALLATION if (folder / name).exists()]


def immutable(path: Path, on: bool) -> None:
    # Tests run as root, which writes through permission bits.
    subprocess.run(["chattr", "+i" if on else "-i", str(path)], check=on)


def test_quiet_runs_show_nothing_log_every_failure_and_exit_with_its_number(win64):
    seed_system(win64)
    folder = win64.install()
    install_runner(win64)
    scripts = win64.host_path(r"C:\Scripts")  # the log goes to the current folder
    scripts.mkdir()
    log = scripts / "Tarvik_ERR.TXT"
    backups = folder / "OEM" / "Backup"

    # A file failure: -DEL expects all three files, and Back.jpg is missing.
    place_installation(folder, back=False)
    assert run_quiet(win64, ["/AUTO", "-QUIET", "-DEL"], scripts) == 2
    assert present(folder) == []

    # An Instal.INI without one of its keys: nothing is applied, nothing deleted.
    place_installation(folder, drop="Organization")
    assert run_quiet(win64, ["/auto", "-write", "-del", "-quiet"], scripts) == 1004
    assert reg_values(win64) == OLD
    assert present(folder) == list(INSTALLATION)

    # A backup that cannot be written: the system's number, and nothing after it runs.
    backups.mkdir(parents=True)
    immutable(backups, True)
    try:
        assert run_quiet(win64, ["/AUTO", "-BACKUP", "-QUIET", "-WRITE"], scripts) == 5
    finally:
        immutable(backups, False)
    assert list(backups.iterdir()) == []
    assert reg_values(win64) == OLD

    blocks = log_blocks(log)
    assert len(blocks) == 3
    check_block(blocks[0], 2, describe(win64, 2))
    check_block(blocks[1], 1004, MISSING_KEY)
    check_block(blocks[2], 5, describe(win64, 5))
    assert screen_is_blank(win64, "after-failures")

    # All the asked work done: 0, and no log.
    log.unlink()
    place_installation(folder)
    assert run_quiet(win64, ["/AUTO", "-QUIET", "-BACKUP", "-WRITE", "-DEL"], scripts) == 0
    assert reg_values(win64) == APPLIED
    assert present(folder) == []
    assert len(list(backups.iterdir())) == 1
    assert not log.exists()
    assert screen_is_blank(win64, "after-success")


def test_without_quiet_the_same_runs_show_what_they_did_and_exit_with_the_number(win64):
    seed_system(win64)
    folder = win64.install()
    install_runner(win64)
    log = folder / "Tarvik_ERR.TXT"
    backups = folder / "OEM" / "Backup"

    # The logged failure opens the window; closing it ends the program with the number.
    place_installation(folder, back=False)
    run = win64.start("cmd", "/c", RUNNER, "/AUTO", "-DEL", cwd=folder)
    try:
        found = win64.wine(win64.tool("uidriver"), "top-window", "30000", "", "Tarvik", "close", timeout=90)
        assert found.returncode == 0 and "Tarvik 2.0.17" in found.stdout.decode("utf-8", "replace")
        out, _ = run.communicate(timeout=60)
    finally:
        if run.poll() is None:
            run.kill()
    assert exit_of(out) == 2
    blocks = log_blocks(log)
    assert len(blocks) == 1
    check_block(blocks[0], 2, describe(win64, 2))
    log.unlink()

    # The profile-file message ends the program with its number once answered.
    place_installation(folder, drop="Organization")
    backups.mkdir(parents=True)
    for args, title, text, number in [
            (["/AUTO", "-WRITE", "-DEL"], "警告", "分析配置文件时错误！\n\n区域：General\n键：Organization", 1004)]:
        run = win64.start("cmd", "/c", RUNNER, *args, cwd=folder)
        try:
            box = win64.messagebox(30000)
            out, _ = run.communicate(timeout=60)
        finally:
            if run.poll() is None:
                run.kill()
        assert box == {"title": title, "text": text}, args
        assert exit_of(out) == number, args
    assert reg_values(win64) == OLD
    assert present(folder) == list(INSTALLATION)
    assert not log.exists()


def test_an_old_host_is_logged_when_quiet_and_refused_with_its_box_otherwise(make_prefix):
    p = make_prefix("win64", "winxp64")
    folder = p.install()
    install_runner(p)

    assert run_quiet(p, ["/AUTO", "-QUIET", "-WRITE"], folder) == 1002
    blocks = log_blocks(folder / "Tarvik_ERR.TXT")
    assert len(blocks) == 1
    check_block(blocks[0], 1002, "不支持您的操作系统！", version="5.2")
    assert blocks[0][1].endswith(" 64bit [5.2]"), blocks[0][1]
    assert screen_is_blank(p, "old-host")
    # Wine's own exit status is the code's low byte.
    assert p.wine(r"C:\Tarvik\Tarvik.exe", "/AUTO", "-QUIET", cwd=folder).returncode == 1002 & 0xFF

    (folder / "Tarvik_ERR.TXT").unlink()
    run = p.start("cmd", "/c", RUNNER, "/AUTO", "-WRITE", cwd=folder)
    try:
        box = p.messagebox(30000)
        out, _ = run.communicate(timeout=60)
    finally:
        if run.poll() is None:
            run.kill()
    assert box == {"title": "Tarvik", "text": "不支持您的操作系统！"}
    assert exit_of(out) == 1002
    assert not (folder / "Tarvik_ERR.TXT").exists()


def installation_scripts() -> dict[str, tuple[str, str]]:
    """The two scripts of the manuals' "Calling it from an installation", as printed,
    by the manuals that print them alike."""
    pairs: dict[tuple[str, str], list[str]] = {}
    for manual in MANUALS:
        scripts = [b for b in blocks(manual, "installation") if b.startswith("@echo off\n")]
        assert len(scripts) == 2, (manual, scripts)
        pairs.setdefault(tuple(scripts), []).append(manual)
    return {"+".join(manuals): pair for pair, manuals in pairs.items()}


INSTALLATION_SCRIPTS = installation_scripts()


@pytest.mark.parametrize("printed_scripts", INSTALLATION_SCRIPTS.values(), ids=INSTALLATION_SCRIPTS.keys())
def test_the_readmes_scripts_report_a_failure_and_pass_a_success(win64, printed_scripts):
    setup_complete, package_script = (crlf(text) for text in printed_scripts)
    seed_system(win64)
    folder = win64.install()
    scripts = win64.host_path(r"C:\windows\Setup\Scripts")
    scripts.mkdir(parents=True)
    (scripts / "SetupComplete.cmd").write_bytes(setup_complete)
    setup_log = scripts / "SetupComplete.log"

    # SetupComplete.cmd: Back.jpg is missing, so -DEL fails; the log is kept beside the program.
    place_installation(folder, back=False)
    win64.wine("cmd", "/c", r"C:\windows\Setup\Scripts\SetupComplete.cmd", cwd=scripts, timeout=90)
    assert setup_log.read_bytes().decode("cp936").split() == ["Tarvik", "ended", "with", "2"]
    check_block(log_blocks(folder / "Tarvik_ERR.TXT")[0], 2, describe(win64, 2))
    assert reg_values(win64) == APPLIED
    setup_log.unlink()
    (folder / "Tarvik_ERR.TXT").unlink()

    place_installation(folder)
    win64.wine("cmd", "/c", r"C:\windows\Setup\Scripts\SetupComplete.cmd", cwd=scripts, timeout=90)
    assert not setup_log.exists()
    assert not (folder / "Tarvik_ERR.TXT").exists()
    assert present(folder) == []

    # The task sequence's script: the step's exit code is Tarvik's, its output the log.
    package = win64.install(r"C:\Package")
    (package / "Tarvik.cmd").write_bytes(package_script)
    place_installation(package, drop="Organization")
    failed = win64.wine("cmd", "/c", "Tarvik.cmd", cwd=package, timeout=90)
    assert failed.returncode == 1004 & 0xFF
    assert f"错误描述：{MISSING_KEY}" in failed.stdout.decode("cp936", "replace")
    (package / "Tarvik_ERR.TXT").unlink()
    place_installation(package)
    passed = win64.wine("cmd", "/c", "Tarvik.cmd", cwd=package, timeout=90)
    assert passed.returncode == 0 and passed.stdout.strip() == b""
    assert present(package) == []
    assert screen_is_blank(win64, "scripts")
