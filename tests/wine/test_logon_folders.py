"""The Windows 7 logon picture applied by the unattended mode of Tarvik.exe on a
fresh system (no System32\\oobe\\INFO), over pictures an earlier tool left for
the screen's shape, with the policy that keeps themes from turning it off; and
installation files with the read-only attribute, as copied from a DVD."""

import os

from unattended_helpers import (BG_KEY, NEW, background_file, log_blocks, place_installation,
                                run_ends, seed_system, write_ini)

POLICY_KEY = r"HKLM\SOFTWARE\Policies\Microsoft\Windows\System"
SIZED = ("background1024x768.jpg", "background1280x1024.jpg", "background1360x768.jpg")


def test_a_fresh_windows_7_is_branded_by_the_unattended_run(win64):
    p = win64
    seed_system(p, backgrounds_folder=False)
    info = p.host_path(r"C:\windows\system32\oobe\INFO")
    assert not info.exists()
    folder = p.install()
    place_installation(folder)
    back = (folder / "Back.jpg").read_bytes()

    run_ends(p, ["/AUTO", "-QUIET", "-WRITE"], cwd=folder)
    assert not (folder / "Tarvik_ERR.TXT").exists()
    assert background_file(p).read_bytes() == back
    assert p.reg_query(BG_KEY, "OEMBackground") == ("REG_DWORD", "0x1")


def test_sized_pictures_go_and_the_policy_follows_the_picture(win64):
    p = win64
    seed_system(p)
    backgrounds = background_file(p).parent
    for name in SIZED:
        (backgrounds / name).write_bytes(b"an older picture")
    (backgrounds / "notes.txt").write_bytes(b"not one of Windows' names")
    folder = p.install()
    place_installation(folder)

    run_ends(p, ["/AUTO", "-QUIET", "-WRITE"], cwd=folder)
    assert sorted(f.name for f in backgrounds.iterdir()) == ["backgroundDefault.JPG", "notes.txt"]
    assert p.reg_query(POLICY_KEY, "UseOEMBackground") == ("REG_DWORD", "0x1")

    # "恢复默认": the switch off and the policy gone.
    write_ini(folder / "Instal.INI", dict(NEW, OEMBackground="0"))
    run_ends(p, ["/AUTO", "-QUIET", "-WRITE"], cwd=folder)
    assert p.reg_query(BG_KEY, "OEMBackground") == ("REG_DWORD", "0x0")
    assert p.reg_query(POLICY_KEY, "UseOEMBackground") is None
    assert not (folder / "Tarvik_ERR.TXT").exists()


def test_read_only_installation_files_are_deleted(win64):
    p = win64
    folder = p.install()
    place_installation(folder)
    names = ("Instal.INI", "OEMLogo.bmp", "Back.jpg")
    # Wine shows a file without the Unix write bits as read-only (DeleteFile is
    # refused with 5 for it, as on Windows).
    for name in names:
        os.chmod(folder / name, 0o444)
    shown = p.wine("cmd", "/c", "attrib", r"C:\Tarvik\*.*").stdout.decode("cp936", "replace")
    assert all(any("R" in l.split()[:-1] and l.upper().endswith(n.upper()) for l in
                   shown.splitlines() if l.strip()) for n in names), shown
    run_ends(p, ["/AUTO", "-QUIET", "-DEL"], cwd=folder)
    assert [n for n in names if (folder / n).exists()] == []
    assert not (folder / "Tarvik_ERR.TXT").exists(), log_blocks(folder / "Tarvik_ERR.TXT")
