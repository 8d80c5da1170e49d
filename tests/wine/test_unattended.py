"""Tarvik.exe's unattended mode end to end, in a 64-bit Windows 7 prefix where the
32-bit program must reach the native registry view and the native system32."""

import os
import re
import subprocess
from pathlib import Path

from PIL import Image

from unattended_helpers import (BG_KEY, NEW, NEW_LOGO, NT_KEY, OEM_KEY, OLD, PROGRAM, background_file,
                                check_block, describe, log_blocks, place_installation, read_ini,
                                reg_values, run_ends, run_until_window, same_pixels, seed_system,
                                system_logo, write_bmp)

INSTALLATION = ("Instal.INI", "OEMLogo.bmp", "Back.jpg")
RESOURCES = Path(__file__).resolve().parents[2] / "resources"
APPLIED = {k: NEW[k] for k in ("Manufacturer", "Model", "SupportHours", "SupportPhone",
                               "SupportURL", "Owner", "Organization")}


def present(folder, names=INSTALLATION):
    return [name for name in names if (folder / name).exists()]


def test_lower_case_write_applies_the_installation_profile(win64):
    seed_system(win64)
    folder = win64.install()
    place_installation(folder)
    back = (folder / "Back.jpg").read_bytes()

    run_ends(win64, ["/auto", "-write"], cwd=folder)

    assert reg_values(win64) == APPLIED
    assert win64.reg_query(OEM_KEY, "Logo") == ("REG_SZ", "OEMLOGO.BMP")
    assert win64.reg_query(BG_KEY, "OEMBackground") == ("REG_DWORD", "0x1")
    # OEMLogo.bmp and Back.jpg were found as OEMLOGO.BMP and BACK.JPG.
    assert same_pixels(system_logo(win64), folder / "OEMLogo.bmp")
    assert background_file(win64).read_bytes() == back
    # Nothing went to the 32-bit system folder instead.
    assert not (win64.syswow64 / "OEMLOGO.BMP").exists()
    assert present(folder) == list(INSTALLATION)
    assert not (folder / "Tarvik_ERR.TXT").exists()


def test_write_without_a_logo_applies_the_built_in_one(win64):
    seed_system(win64)
    folder = win64.install()
    place_installation(folder, logo=False)

    run_ends(win64, ["/AUTO", "-WRITE"], cwd=folder)

    assert reg_values(win64) == APPLIED
    # The program's own logo, drawn pixel for pixel as Windows decodes the resource.
    assert same_pixels(system_logo(win64), RESOURCES / "default_logo.bmp")
    assert not (folder / "Tarvik_ERR.TXT").exists()


def test_auto_alone_and_a_glued_switch_end_having_done_nothing(win64):
    seed_system(win64)
    folder = win64.install()
    place_installation(folder)
    logo = system_logo(win64).read_bytes()
    for args in (["/AUTO"], ["/AUTO-BACKUP"], ["/AUTO", "-DEL-WRITE"]):
        run_ends(win64, args, cwd=folder)
        assert reg_values(win64) == OLD, args
        assert system_logo(win64).read_bytes() == logo
        assert present(folder) == list(INSTALLATION), args
        assert not (folder / "OEM").exists(), args
        assert not (folder / "Tarvik_ERR.TXT").exists()


def test_write_with_backup_backs_the_old_profile_up_first(win64, program):
    seed_system(win64)
    folder = win64.install(exe=program)
    place_installation(folder)
    back = (folder / "Back.jpg").read_bytes()
    wow = reg_values(win64, 32)

    run_ends(win64, ["/AUTO", "-WRITE", "-BACKUP"], cwd=folder, program=program)

    backups = list((folder / "OEM" / "Backup").iterdir())
    assert len(backups) == 1
    saved = read_ini(backups[0] / "OEMINFO.INI")
    assert {k: saved[k] for k in OLD} == OLD
    assert saved["OEMBackground"] == "0"
    # The backup's logo is the old system logo, the system's is now the new one.
    with_old = backups[0] / "OEMLOGO.BMP"
    reference = folder / "old.bmp"
    write_bmp(reference, (20, 40, 200))
    assert same_pixels(with_old, reference)
    assert same_pixels(system_logo(win64), folder / "OEMLogo.bmp")
    assert reg_values(win64) == APPLIED
    # Both builds write the native view and the native system32 only.
    assert reg_values(win64, 32) == wow
    assert background_file(win64).read_bytes() == back
    assert not (win64.syswow64 / "OEMLOGO.BMP").exists()
    assert not (win64.syswow64 / "oobe").exists()
    assert not (folder / "Tarvik_ERR.TXT").exists()


def test_del_switch_is_found_at_the_end_and_after_a_longer_first_word(win64):
    seed_system(win64)
    folder = win64.install()
    for args in (["/AUTO", "-DEL"], ["/AUTOMATIC", "-DEL"], ["/auto", "安装完成", "-del"]):
        place_installation(folder)
        run_ends(win64, args, cwd=folder)
        assert present(folder) == [], args
        assert reg_values(win64) == OLD
    assert not (folder / "Tarvik_ERR.TXT").exists()


def test_write_without_installation_profile_applies_the_systems_own(win64):
    seed_system(win64)
    win64.reg_add(OEM_KEY, "Logo", "REG_SZ", "oemlogo.bmp")
    folder = win64.install()
    old_logo = folder / "old.bmp"
    old_logo.write_bytes(system_logo(win64).read_bytes())

    run_ends(win64, ["/AUTO", "-WRITE"], cwd=folder)

    assert reg_values(win64) == OLD
    assert win64.reg_query(OEM_KEY, "Logo") == ("REG_SZ", "OEMLOGO.BMP")
    assert same_pixels(system_logo(win64), old_logo)
    assert not (folder / "Tarvik_ERR.TXT").exists()


def test_write_without_installation_profile_fills_what_the_system_lacks(win64):
    # A system without a support address, an organization and a logo.
    seed_system(win64)
    win64.reg_delete(OEM_KEY, "SupportURL")
    win64.reg_delete(NT_KEY, "RegisteredOrganization")
    win64.reg_delete(OEM_KEY, "Logo")
    system_logo(win64).unlink()
    folder = win64.install()

    run_ends(win64, ["/AUTO", "-WRITE"], cwd=folder)

    assert reg_values(win64) == dict(OLD, SupportURL="", Organization="")
    assert win64.reg_query(OEM_KEY, "SupportURL") == ("REG_SZ", "")
    assert win64.reg_query(OEM_KEY, "Logo") == ("REG_SZ", "OEMLOGO.BMP")
    with Image.open(system_logo(win64)) as logo:
        assert logo.size == (120, 120)
        colours = logo.convert("RGB").getcolors()
    assert colours is not None and len(colours) == 1, "a blank bitmap of one colour"


def test_missing_key_shows_the_readers_message_and_applies_nothing(win64):
    seed_system(win64)
    folder = win64.install()
    place_installation(folder, drop="Organization")
    proc = win64.start(r"C:\Tarvik\Tarvik.exe", "/AUTO", "-WRITE", "-DEL", cwd=folder)
    try:
        box = win64.messagebox(30000)
        assert box is not None
        assert box["title"] == "警告"
        assert "分析配置文件时错误！" in box["text"] and "Organization" in box["text"]
        assert proc.wait(30) is not None
    finally:
        if proc.poll() is None:
            proc.kill()
    assert reg_values(win64) == OLD
    assert present(folder) == list(INSTALLATION)
    assert not (folder / "Tarvik_ERR.TXT").exists()


def test_failures_go_to_the_log_of_the_current_folder_oldest_first(win64):
    seed_system(win64, backgrounds_folder=False)
    folder = win64.install()
    scripts = win64.host_path(r"C:\Scripts")
    scripts.mkdir()

    # 1. Back.jpg is missing: the first two go, the third deletion fails.
    place_installation(folder, back=False)
    assert run_until_window(win64, ["/AUTO", "-DEL"], cwd=scripts) == "window"
    assert present(folder) == []

    # 2. A custom logon picture on a Windows 7 where oobe\INFO cannot be made (a
    #    file holds its name): the values and the logo are written, the picture
    #    fails, and what was written is put back.
    blocker = win64.host_path(r"C:\windows\system32\oobe\INFO")
    blocker.parent.mkdir(parents=True, exist_ok=True)
    blocker.write_bytes(b"")
    logo = system_logo(win64).read_bytes()
    place_installation(folder)
    assert run_until_window(win64, ["/AUTO", "-WRITE"], cwd=scripts) == "window"
    assert reg_values(win64) == OLD
    assert system_logo(win64).read_bytes() == logo
    assert win64.reg_query(BG_KEY, "OEMBackground") == ("REG_DWORD", "0x0")
    assert not background_file(win64).exists()

    assert not (folder / "Tarvik_ERR.TXT").exists()
    blocks = log_blocks(scripts / "Tarvik_ERR.TXT")
    assert len(blocks) == 2
    check_block(blocks[0], 2, describe(win64, 2))
    check_block(blocks[1], 3, describe(win64, 3))
    assert blocks[0][1] == blocks[1][1]


def test_del_logs_each_file_it_could_not_delete_and_exits_with_its_number(win64):
    """An immutable Back.jpg (Wine's close, which unlinks it, tells nobody that it
    failed): the two others go, the one left is logged, its number the exit code."""
    seed_system(win64)
    folder = win64.install()
    place_installation(folder)
    back = folder / "Back.jpg"
    subprocess.run(["chattr", "+i", str(back)], check=True)
    try:
        run_ends(win64, ["/AUTO", "-QUIET", "-DEL"], cwd=folder, exit_code=5)
        assert present(folder) == ["Back.jpg"]
        [block] = log_blocks(folder / "Tarvik_ERR.TXT")
        check_block(block, 5, describe(win64, 5))

        # Instal.INI missing as well: each is told, the first number is the code.
        (folder / "Tarvik_ERR.TXT").unlink()
        place_installation(folder, back=False)
        (folder / "Instal.INI").unlink()
        run_ends(win64, ["/AUTO", "-QUIET", "-DEL"], cwd=folder, exit_code=2)
        assert present(folder) == ["Back.jpg"]
        first, second = log_blocks(folder / "Tarvik_ERR.TXT")
        check_block(first, 2, describe(win64, 2))
        check_block(second, 5, describe(win64, 5))
    finally:
        subprocess.run(["chattr", "-i", str(back)], check=True)


def test_bad_command_lines(win64):
    seed_system(win64)
    folder = win64.install()
    # Close to the 32,767 characters Windows allows on a command line.
    long_word = "x" * 32000
    place_installation(folder)
    run_ends(win64, ["/AUTO", long_word, "-DEL"], cwd=folder)
    assert present(folder) == []

    place_installation(folder)
    for args in (["/AUTO", "-WRITE-BACKUP-DEL"], ["/AUTO", "x-DEL", "-DELETE", "-写入"],
                 ["/AUTO", "é", "ß", "联想"]):
        run_ends(win64, args, cwd=folder)
        assert present(folder) == list(INSTALLATION), args
        assert reg_values(win64) == OLD
    assert not (folder / "Tarvik_ERR.TXT").exists()


def test_a_log_that_cannot_be_written_neither_crashes_nor_hangs(win64):
    seed_system(win64)
    folder = win64.install()
    locked = win64.host_path(r"C:\Locked")
    locked.mkdir()
    log = locked / "Tarvik_ERR.TXT"
    log.write_bytes(b"earlier\r\n")
    os.chmod(log, 0o444)
    # Root writes through permission bits; the immutable flag stops it too.
    subprocess.run(["chattr", "+i", str(log)], check=True)
    taken = win64.host_path(r"C:\Taken")
    (taken / "Tarvik_ERR.TXT").mkdir(parents=True)
    try:
        for cwd in (locked, taken):
            # Instal.INI is missing, so the first deletion fails.
            assert run_until_window(win64, ["/AUTO", "-DEL"], cwd=cwd) == "window"
        assert log.read_bytes() == b"earlier\r\n"
        assert (taken / "Tarvik_ERR.TXT").is_dir()
        assert list((taken / "Tarvik_ERR.TXT").iterdir()) == []
    finally:
        subprocess.run(["chattr", "-i", str(log)], check=False)


def test_whole_job_on_a_32_bit_host_uses_its_only_registry_view(win32):
    seed_system(win32)
    folder = win32.install()
    place_installation(folder)

    run_ends(win32, ["/AUTO", "-BACKUP", "-WRITE", "-DEL"], cwd=folder)

    assert reg_values(win32, view=32) == APPLIED
    assert win32.reg_query(BG_KEY, "OEMBackground", view=32) == ("REG_DWORD", "0x1")
    reference = folder / "new.bmp"
    write_bmp(reference, NEW_LOGO)
    assert same_pixels(system_logo(win32), reference)
    backups = list((folder / "OEM" / "Backup").iterdir())
    assert len(backups) == 1
    assert {k: read_ini(backups[0] / "OEMINFO.INI")[k] for k in OLD} == OLD
    assert present(folder) == []
    assert not (folder / "Tarvik_ERR.TXT").exists()


def test_a_skipped_failure_reaches_the_debugger_output(win64):
    # A step the design skips is told to a debugger, not swallowed unseen.
    seed_system(win64)
    win64.reg_add(OEM_KEY, "logo", "REG_SZ", "MISSING.BMP")
    folder = win64.install()
    result = win64.wine(PROGRAM, "/AUTO", cwd=folder, env={"WINEDEBUG": "-all,+debugstr"})
    assert result.returncode == 0
    told = [line for line in result.stderr.decode("utf-8", "replace").splitlines()
            if "Tarvik: skipped" in line]
    assert told, result.stderr[-2000:]
    # Each with the system's number.
    assert all(re.search(r"Tarvik: skipped -?\d+ ", line) for line in told), told


def test_files_that_are_there_but_refused_fail_with_their_number(win64):
    """An Instal.INI that is a folder, and a system logon picture that cannot be
    read for a backup: each logged with a number of its own, never exit 0."""
    seed_system(win64)
    folder = win64.install()
    log = folder / "Tarvik_ERR.TXT"

    (folder / "Instal.INI").mkdir()
    result = win64.wine(PROGRAM, "/AUTO", "-QUIET", "-WRITE", cwd=folder)
    [block] = log_blocks(log)
    assert block[5] == "错误号码：5" and result.returncode == 5, (block, result.returncode)
    assert reg_values(win64) == OLD
    (folder / "Instal.INI").rmdir()
    log.unlink()

    # A file whose bytes cannot be read (the system's reading fails half-way).
    picture = background_file(win64)
    picture.parent.mkdir(parents=True, exist_ok=True)
    picture.unlink(missing_ok=True)
    picture.symlink_to("/proc/self/mem")
    result = win64.wine(PROGRAM, "/AUTO", "-QUIET", "-BACKUP", cwd=folder)
    [block] = log_blocks(log)
    assert result.returncode != 0 and block[5] != "错误号码：0", (block, result.returncode)
    backups = folder / "OEM" / "Backup"
    assert not backups.exists() or list(backups.iterdir()) == []


def loaded_modules(result) -> set[str]:
    """The DLLs that Wine's loader reported for the program's own process (the first
    one in the trace; conhost and the like come after it)."""
    import re
    err = result.stderr.decode("utf-8", "replace")
    found = re.findall(r'^([0-9a-f]+):trace:loaddll:\w+ Loaded L"[^"]*\\([^"\\]+)"', err, re.M)
    assert found, err[-2000:]
    return {name.lower() for thread, name in found if thread == found[0][0]}


def test_a_job_that_draws_nothing_loads_no_window_library(win64):
    """A job that draws no picture and shows no box brings up neither the window's
    DLLs nor COM: deleting the installation's files, and the whole job when the
    system's logo and OEMLogo.bmp are already 120 x 120 at 24 bits (written from
    their rows, with their own resolution). A logo that must be drawn brings them."""
    window_dlls = {"user32.dll", "gdi32.dll", "ole32.dll", "oleaut32.dll"}
    seed_system(win64)
    win64.reg_delete(OEM_KEY, "Logo")  # no system logo to show in the form
    folder = win64.install()
    trace = {"WINEDEBUG": "+loaddll"}

    place_installation(folder)
    result = win64.wine(PROGRAM, "/AUTO", "-QUIET", "-DEL", cwd=folder, env=trace)
    assert result.returncode == 0, result.stderr[-2000:]
    assert not present(folder)
    loaded = loaded_modules(result)
    assert "advapi32.dll" in loaded
    assert not loaded & window_dlls, sorted(loaded)

    seed_system(win64)
    write_bmp(system_logo(win64), (10, 20, 30))
    old = system_logo(win64).read_bytes()
    place_installation(folder)
    write_bmp(folder / "OEMLogo.bmp", (200, 30, 30))
    source = (folder / "OEMLogo.bmp").read_bytes()
    result = win64.wine(PROGRAM, "/AUTO", "-QUIET", "-BACKUP", "-WRITE", "-DEL", cwd=folder, env=trace)
    assert result.returncode == 0, result.stderr[-2000:]
    assert not loaded_modules(result) & window_dlls, sorted(loaded_modules(result))
    assert system_logo(win64).read_bytes() == source  # as a plain copy would have it
    [backup] = (folder / "OEM" / "Backup").iterdir()
    assert (backup / "OEMLOGO.BMP").read_bytes() == old
    assert reg_values(win64) == APPLIED

    place_installation(folder)
    # Not a logo's shape already, so it is drawn.
    Image.new("RGB", (64, 48), (200, 30, 30)).save(folder / "OEMLogo.bmp")
    result = win64.wine(PROGRAM, "/AUTO", "-QUIET", "-WRITE", cwd=folder, env=trace)
    assert result.returncode == 0, result.stderr[-2000:]
    assert loaded_modules(result) >= window_dlls
    assert reg_values(win64) == APPLIED
