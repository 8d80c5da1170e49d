"""The command line as callers give it, through CreateProcess with exactly that
line (tools/launch.cpp): -TARGET anywhere and never a source of switches, blanks
before the program's path, and -QUIET, which never waits for anybody: with a
display present, every such run ends by itself, shows no box and gives a code."""

from __future__ import annotations

from pathlib import Path

from test_target import held_names, install_windows
from unattended_helpers import (NEW, OLD, check_block, log_blocks, place_installation,
                                reg_values, same_pixels, seed_system)

APPLIED = {k: NEW[k] for k in OLD}
INSTALLATION = ("Instal.INI", "OEMLogo.bmp", "Back.jpg")
EXE = r'"C:\Tarvik\Tarvik.exe"'
USAGE = "命令行有误：-QUIET 只用于以 /AUTO 开始的命令行（例如 Tarvik.exe /AUTO -QUIET -WRITE）"


def run_line(p, line: str, cwd: Path, timeout_ms: int = 30000,
             program: str = r"C:\Tarvik\Tarvik.exe") -> int | None:
    """The program's whole exit code, or None when it still waited after timeout_ms
    (it is then ended); a watcher answers, and reports, any message box meanwhile."""
    p.host_path("C:\\").joinpath("line.txt").write_text(line, "utf-8")
    watcher = p.start(p.tool("msgbox"), str(timeout_ms))
    try:
        result = p.wine(p.tool("launch"), program, r"C:\line.txt", str(timeout_ms),
                        cwd=cwd, timeout=timeout_ms / 1000 + 60)
    finally:
        if watcher.poll() is None:
            watcher.kill()
        seen, _ = watcher.communicate(timeout=30)
    assert b"title=" not in seen, f"{line}: a message box was shown: {seen!r}"
    # launch's own line comes last (the program may print before it).
    out = result.stdout.decode("utf-8", "replace").strip().splitlines()[-1]
    if out == "timeout":
        return None
    assert out.startswith("exit="), out
    return int(out[5:])


def present(folder: Path) -> list[str]:
    return [name for name in INSTALLATION if (folder / name).exists()]


def test_quiet_lines_never_wait_and_target_stands_anywhere(win64):
    seed_system(win64)
    d = win64.add_drive("d")
    target = install_windows(d, "6.1", "Windows 7 Ultimate")
    folder = win64.install()
    place_installation(folder)
    log = folder / "Tarvik_ERR.TXT"

    # -QUIET without a leading /AUTO: nothing to do but the window, so a usage failure.
    for line in (f"{EXE} -QUIET /AUTO -WRITE", f"{EXE} -QUIET", f"{EXE} -WRITE -quiet"):
        assert run_line(win64, line, folder) == 1006, line
        [block] = log_blocks(log)
        check_block(block, 1006, USAGE)
        log.unlink()
    assert reg_values(win64) == OLD
    assert present(folder) == list(INSTALLATION)

    # -TARGET before /AUTO: the unattended mode, on the target.
    assert run_line(win64, f"{EXE} -TARGET:D:\\ /AUTO -QUIET -WRITE", folder) == 0
    assert same_pixels(target / "System32" / "OEMLOGO.BMP", folder / "OEMLogo.bmp")
    assert reg_values(win64) == OLD
    assert not log.exists()
    assert held_names(win64) == []

    # Blanks before the quoted program path hide nothing.
    assert run_line(win64, f"   {EXE} /AUTO -QUIET -WRITE", folder) == 0
    assert reg_values(win64) == APPLIED
    assert not log.exists()


def test_the_targets_text_is_a_path_and_never_a_switch(win64):
    seed_system(win64)
    root = win64.host_path("C:\\") / "img -DEL x"
    root.mkdir()
    target = install_windows(root, "6.1", "Windows 7 Ultimate")
    folder = win64.install()
    place_installation(folder)

    line = f'{EXE} /AUTO -QUIET -WRITE "-TARGET:C:\\img -DEL x"'
    assert run_line(win64, line, folder) == 0
    assert present(folder) == list(INSTALLATION)
    assert same_pixels(target / "System32" / "OEMLOGO.BMP", folder / "OEMLogo.bmp")
    assert reg_values(win64) == OLD
    assert not (folder / "Tarvik_ERR.TXT").exists()
    assert held_names(win64) == []


SWITCHES = "（开关为 /AUTO -BACKUP -WRITE -XML -DEL -CHECK -QUIET -TARGET:<文件夹>）"


def test_typed_lines_glued_or_mistyped_do_what_they_say_or_nothing(win64):
    """Lines as scripts type them, each started with exactly its text: the arguments
    begin after the quoted path even with no blank; under -QUIET a word that looks
    like a switch but is none (a typo, a double dash, a slash, a look-alike letter)
    ends the run with 87 before anything is done, the log naming the word."""
    seed_system(win64)
    folder = win64.install()
    place_installation(folder)
    log = folder / "Tarvik_ERR.TXT"
    glued = EXE  # "C:\Tarvik\Tarvik.exe" with the first switch right after its quote
    for line, named in (
            (f"{EXE} /AUTO -QUIET -BAKCUP -WRITE", "-BAKCUP"),
            (f"{glued}/AUTO -QUIET --BACKUP -WRITE", "--BACKUP"),
            (f"{EXE} /auto -quiet /BACKUP -write -del", "/BACKUP"),
            (f"{EXE} /AUTO -QUIET -\u0412ACKUP -\uff37RITE", "-\u0412ACKUP -\uff37RITE"),
            (f"{EXE} /AUTO -QUIET -WRITE \u2013DEL", "\u2013DEL"),
            (r'C:\"Tarvik"\Tarvik.exe /AUTO -QUIET /AUTO-WRITE', "/AUTO-WRITE"),  # quotes inside the path
            (f"{glued}/AUTO -QUIET -WRITE\t-DEL", "-WRITE\t-DEL"),  # a tab: no switch on either side
    ):
        assert run_line(win64, line, folder) == 87, line
        [block] = log_blocks(log)
        check_block(block, 87, f"命令行有误：不是本程序的开关：{named}{SWITCHES}")
        log.unlink()
        assert reg_values(win64) == OLD, line
        assert present(folder) == list(INSTALLATION), line
        assert not (folder / "OEM" / "Backup").exists(), line

    # Glued on, and a typo without -QUIET: ignored as ever, the rest is done.
    assert run_line(win64, f"{glued}/AUTO -BAKCUP -WRITE", folder) == 0
    assert reg_values(win64) == APPLIED
    assert present(folder) == list(INSTALLATION)
    assert not log.exists()

    assert run_line(win64, f"{glued}/AUTO -QUIET -BACKUP -DEL", folder) == 0
    assert present(folder) == []
    assert len(list((folder / "OEM" / "Backup").iterdir())) == 1
    assert not log.exists()
