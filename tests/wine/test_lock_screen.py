"""The lock-screen picture of Windows 10 and 11, set by Tarvik.exe itself (its
unattended mode and its window) on win10 prefixes seeded as real hosts, and read
back with `reg query` in both registry views and from the files in the prefix."""

import io
import shutil
import zipfile

import pytest
from PIL import Image

import winehost
from unattended_helpers import (BG_KEY, NEW, OLD, key_values, log_blocks, place_installation, read_ini,
                                reg_values, run_ends, seed_system, write_ini)
from logon_pictures import LOCK_SCREEN_MAX_BYTES, check_built_in
from window_ui import ID, dialog, launch

CSP_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\PersonalizationCSP"
# The Windows directory's path as Wine gives it, and the picture's after it.
TARGET = r"C:\windows\System32\oobe\INFO\backgrounds\backgroundDefault.jpg"
NAMES = ("lockscreenimagepath", "lockscreenimageurl", "lockscreenimagestatus")
APPLIED = {k: NEW[k] for k in OLD}
INVALID_PICTURE = -2146827807  # CTL_E_INVALIDPICTURE


def policy(p, view: int = 64) -> dict[str, tuple[str, str]]:
    values = key_values(p, CSP_KEY, view)
    return {name: values[name] for name in NAMES if name in values}


def applied(p) -> dict[str, tuple[str, str]]:
    return {"lockscreenimagepath": ("REG_SZ", TARGET), "lockscreenimageurl": ("REG_SZ", TARGET),
            "lockscreenimagestatus": ("REG_DWORD", "0x1")}


def jpeg(size, colour) -> bytes:
    out = io.BytesIO()
    Image.new("RGB", size, colour).save(out, "JPEG")
    return out.getvalue()


def set_policy(p, picture: str, status: int) -> None:
    path = picture.replace("\\", "\\\\")
    p.reg_import({CSP_KEY: [f'"LockScreenImagePath"="{path}"', f'"LockScreenImageUrl"="{path}"',
                            f'"LockScreenImageStatus"=dword:{status:08x}']})


# Windows 11 SE (EditionID CloudEdition) honours the policy as Enterprise does.
@pytest.mark.parametrize("host", ["win11ent", "win11se"])
def test_write_sets_the_picture_and_the_policy_in_the_native_view_and_restore_removes_it(
        make_prefix, program, host):
    p = make_prefix("win64", host)
    seed_system(p, backgrounds_folder=False)  # Windows 10 has oobe, seldom oobe\INFO
    folder = p.install(exe=program)
    place_installation(folder)
    back = (folder / "Back.jpg").read_bytes()

    run_ends(p, ["/AUTO", "-WRITE"], cwd=folder, program=program)

    assert reg_values(p) == APPLIED
    assert policy(p) == applied(p)
    assert p.host_path(TARGET).read_bytes() == back
    # Nothing in the 32-bit view (Wow6432Node), nothing in the 32-bit system folder,
    # and the Windows 7 switch untouched.
    assert policy(p, view=32) == {}
    assert not (p.syswow64 / "oobe" / "INFO").exists()
    assert p.reg_query(BG_KEY, "OEMBackground") == ("REG_DWORD", "0x0")
    assert not (folder / "Tarvik_ERR.TXT").exists()

    # "恢复默认": the three values go, the picture may stay.
    write_ini(folder / "Instal.INI", dict(NEW, OEMBackground="0"))
    p.reg_import({CSP_KEY: ['"LockScreenOverlaysDisabled"=dword:00000001']})
    run_ends(p, ["/AUTO", "-WRITE"], cwd=folder, program=program)
    assert policy(p) == {}
    assert key_values(p, CSP_KEY)["lockscreenoverlaysdisabled"] == ("REG_DWORD", "0x1")
    assert p.host_path(TARGET).read_bytes() == back
    assert not (folder / "Tarvik_ERR.TXT").exists()


@pytest.mark.parametrize("width,height,picture", [
    (1920, 1080, (1920, 1080)),
    (1440, 900, (1440, 900)),
    (1024, 768, (1024, 768)),
])
def test_without_a_picture_the_screens_shape_chooses_the_built_in_one(make_prefix, width, height,
                                                                      picture):
    p = make_prefix("win64", "win11ent", width=width, height=height)
    folder = p.install()
    place_installation(folder, back=False)
    run_ends(p, ["/AUTO", "-WRITE"], cwd=folder)
    check_built_in(p.host_path(TARGET).read_bytes(), picture, LOCK_SCREEN_MAX_BYTES)
    assert policy(p) == applied(p)


def test_a_lock_screen_file_that_is_no_picture_is_refused_and_the_policy_left_alone(make_prefix):
    """Under 16 MB a file is written as it is, so it is looked at first: a ZIP
    named Back.jpg, a PNG cut short and a TIFF (which the lock screen does not
    take) end the run with their number, logged, and nothing written."""
    p = make_prefix("win64", "win11ent")
    seed_system(p, backgrounds_folder=False)
    set_policy(p, r"C:\Pictures\theirs.jpg", 1)
    before = policy(p)
    folder = p.install()
    place_installation(folder, back=False)
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w") as z:
        z.writestr("Back.jpg", jpeg((640, 480), (200, 30, 30)) * 20)
    png = io.BytesIO()
    Image.new("RGB", (640, 480), (1, 2, 3)).save(png, "PNG")
    tiff = io.BytesIO()
    Image.new("RGB", (64, 48), (1, 2, 3)).save(tiff, "TIFF")
    # The PNG's refusal is its decoder's (Wine's: no decoder takes it, 0x88982F07).
    cases = {"zip": (archive.getvalue(), INVALID_PICTURE), "cut png": (png.getvalue()[:-40], None),
             "tiff": (tiff.getvalue(), INVALID_PICTURE)}
    for name, (content, number) in cases.items():
        (folder / "Back.jpg").write_bytes(content)
        (folder / "Tarvik_ERR.TXT").unlink(missing_ok=True)
        # The whole number as a script reads it: Wine's own exit status keeps one byte.
        result = p.wine("cmd", "/c", r"C:\Tarvik\Tarvik.exe /AUTO -QUIET -WRITE & echo exit=%ERRORLEVEL%",
                        cwd=folder)
        code = int(result.stdout.decode("cp936", "replace").split("exit=")[1].split()[0])
        assert code != 0 and code == (number or code), (name, code)
        assert log_blocks(folder / "Tarvik_ERR.TXT")[-1][5] == f"错误号码：{code}", name
        assert policy(p) == before, name
        assert not p.host_path(TARGET).exists(), name


@pytest.mark.parametrize("host", ["win11pro", "win11home"])
def test_editions_that_ignore_the_policy_get_nothing_of_it(make_prefix, host):
    p = make_prefix("win64", host)
    seed_system(p)
    # A policy that someone else set stays exactly as it was.
    set_policy(p, r"C:\Pictures\theirs.jpg", 1)
    before = policy(p)
    folder = p.install()
    place_installation(folder)

    run_ends(p, ["/AUTO", "-WRITE"], cwd=folder)

    assert reg_values(p) == APPLIED
    assert policy(p) == before
    assert not p.host_path(TARGET).exists()
    assert not (folder / "Tarvik_ERR.TXT").exists()


def restore_from(backup, folder) -> None:
    """Turns a backup folder into the installation files of the unattended mode."""
    shutil.copy(backup / "OEMINFO.INI", folder / "Instal.INI")
    shutil.copy(backup / "OEMLOGO.BMP", folder / "OEMLogo.bmp")
    shutil.copy(backup / "BACK.JPG", folder / "Back.jpg")


def test_a_backup_restores_the_lock_screen_after_a_change_and_on_another_pc(make_prefix):
    first = make_prefix("win64", "win11ent")
    seed_system(first)
    own = jpeg((1920, 1080), (200, 120, 20))
    pictures = first.host_path(r"C:\Pictures")
    pictures.mkdir()
    (pictures / "lock.jpg").write_bytes(own)
    set_policy(first, r"C:\Pictures\lock.jpg", 1)
    folder = first.install()

    run_ends(first, ["/AUTO", "-BACKUP"], cwd=folder)
    [backup] = list((folder / "OEM" / "Backup").iterdir())
    saved = read_ini(backup / "OEMINFO.INI")
    assert {k: saved[k] for k in OLD} == OLD
    assert (saved["ChangeBack"], saved["OEMBackground"]) == ("1", "1")
    assert (backup / "BACK.JPG").read_bytes() == own

    # A change: another profile with its own picture.
    place_installation(folder)
    run_ends(first, ["/AUTO", "-WRITE", "-DEL"], cwd=folder)
    assert p_target(first) != own

    # Back to the backup, on this PC and on another one.
    second = make_prefix("win64", "win11ent")
    for p in (first, second):
        seed_system(p)
        target_folder = p.install()
        restore_from(backup, target_folder)
        run_ends(p, ["/AUTO", "-WRITE", "-DEL"], cwd=target_folder)
        assert p_target(p) == own
        assert policy(p) == applied(p)
        assert reg_values(p) == OLD
        assert not (target_folder / "Tarvik_ERR.TXT").exists()

    # A policy whose picture is gone backs up as the default lock screen, with no picture.
    set_policy(second, r"C:\Pictures\gone.jpg", 1)
    run_ends(second, ["/AUTO", "-BACKUP"], cwd=second.host_path(r"C:\Tarvik"))
    [other] = list((second.host_path(r"C:\Tarvik") / "OEM" / "Backup").iterdir())
    assert read_ini(other / "OEMINFO.INI")["OEMBackground"] == "0"
    assert not (other / "BACK.JPG").exists()


def p_target(p) -> bytes:
    return p.host_path(TARGET).read_bytes()


def field(data, name):
    return data["by_id"][ID[name]]


def test_the_window_shows_the_policys_picture_and_saves_a_large_one(make_prefix):
    p = make_prefix("win64", "win11ent")
    seed_system(p, backgrounds_folder=False)
    pictures = p.host_path(r"C:\Pictures")
    pictures.mkdir()
    (pictures / "lock.jpg").write_bytes(jpeg((64, 48), (20, 20, 200)))
    set_policy(p, r"C:\Pictures\lock.jpg", 1)
    # Larger than the Windows 7 logon screen takes, far within the lock screen's 16 MB.
    large = jpeg((1920, 1080), (90, 160, 30)) + b"\0" * (600 * 1024)
    (pictures / "large.jpg").write_bytes(large)
    (pictures / "huge.jpg").write_bytes(b"\xff\xd8" + b"\0" * (16 * 1024 * 1024 - 1))

    window, proc = launch(p)
    assert window.wait_ready(30000)
    data = window.dump()
    window.screenshot("win11ent-win64-policy-loaded")
    assert field(data, "T_LogonUI")["text"] == r"C:\Pictures\lock.jpg"
    assert field(data, "T_Model")["text"] == OLD["Model"]

    # Over 16 MB: taken with a notice, to be written fitted.
    window.press("T_LogonUI")
    dialog(p, "--type", r"C:\Pictures\huge.jpg", "--ok")
    assert p.messagebox() == {"title": "Tarvik", "text": "此图片将在保存时转成不超过16MB的JPG。"}
    window.until(lambda d: field(d, "T_LogonUI")["text"] == "huge.jpg", what="the picked picture")
    window.press("T_LogonUI")
    dialog(p, "--type", r"C:\Pictures\large.jpg", "--ok")
    window.until(lambda d: field(d, "T_LogonUI")["text"] == "large.jpg", what="the picked picture")
    data = window.dump()
    assert field(data, "C_CLogonUI")["check"] == 1 and field(data, "C_MLogonUI")["check"] == 0

    window.press("Command4")
    assert p.messagebox() == {"title": "Tarvik", "text": "OEM保存成功！"}
    assert p_target(p) == large
    assert policy(p) == applied(p)
    assert reg_values(p) == OLD

    # Loading the system's profile again shows the picture now in place.
    window.select("Combo1", 0)
    window.until(lambda d: field(d, "T_LogonUI")["text"] == TARGET,
                 what="the policy's picture")
    window.screenshot("win11ent-win64-saved")
    # Saving that profile keeps the picture: it is not copied over itself.
    window.press("Command4")
    assert p.messagebox() == {"title": "Tarvik", "text": "OEM保存成功！"}
    assert p_target(p) == large
    window.close()
    assert proc.wait(30) == 0


# A folder on the way to the picture that is a link (a Unix one is a reparse point
# to Wine) is refused with 1005: nothing is made or written behind it.
LEVELS = [("oobe",), ("oobe", "INFO"), ("oobe", "INFO", "backgrounds")]


@pytest.mark.parametrize("host,level", [("win11ent", level) for level in LEVELS] + [("win7", LEVELS[0])],
                         ids=[f"win11ent-{'/'.join(level)}" for level in LEVELS] + ["win7-oobe"])
def test_a_folder_link_on_the_way_to_the_picture_is_refused(make_prefix, host, level):
    p = make_prefix("win64", host)
    seed_system(p)
    linked = p.system32.joinpath(*level)
    elsewhere = p.host_path(r"C:\elsewhere")
    if level != LEVELS[-1]:
        shutil.rmtree(p.system32 / "oobe" / "INFO" / "backgrounds")  # made again behind the link if followed
    linked.rename(elsewhere)
    linked.symlink_to(elsewhere, target_is_directory=True)
    before = sorted(str(f.relative_to(elsewhere)) for f in elsewhere.rglob("*"))
    folder = p.install()
    place_installation(folder)

    run_ends(p, ["/AUTO", "-QUIET", "-WRITE"], cwd=folder, exit_code=1005)

    [block] = log_blocks(folder / "Tarvik_ERR.TXT")
    assert block[5] == "错误号码：1005", block
    assert sorted(str(f.relative_to(elsewhere)) for f in elsewhere.rglob("*")) == before
    assert policy(p) == {}
