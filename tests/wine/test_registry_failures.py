"""Registry keys that refuse writing, and keys that are not there, under the
unattended mode of Tarvik.exe: the host's own key security (a DACL that denies
setting values, which Wine's server enforces when a key is opened) gives 70,
logged and as the exit code; a missing key is made."""

from unattended_helpers import (NEW, OEM_KEY, OLD, check_block, log_blocks, place_installation,
                                reg_values, run_ends, seed_system, write_ini)

APPLIED = {k: NEW[k] for k in OLD}
CSP_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\PersonalizationCSP"


def deny(p, key: str) -> None:
    """The key's DACL denies everyone setting values (and making sub-keys); it holds
    for the prefix's later processes."""
    out = p.drive(deny_key=key[5:])
    assert out[0] == {"step": "deny_key", "ok": True}, list(out)


def test_a_key_that_refuses_writing_gives_70_and_a_missing_key_is_made(win64):
    p = win64
    seed_system(p)
    folder = p.install()
    place_installation(folder)

    # A system without the key: it is made and filled, as Windows' Setup makes it.
    p.reg_delete(OEM_KEY)
    assert reg_values(p)["Manufacturer"] is None
    run_ends(p, ["/AUTO", "-QUIET", "-WRITE"], cwd=folder)
    assert reg_values(p) == APPLIED
    assert p.reg_query(OEM_KEY, "Logo") == ("REG_SZ", "OEMLOGO.BMP")
    assert not (folder / "Tarvik_ERR.TXT").exists()

    seed_system(p)
    deny(p, OEM_KEY)
    run_ends(p, ["/AUTO", "-QUIET", "-WRITE"], cwd=folder, exit_code=70)
    blocks = log_blocks(folder / "Tarvik_ERR.TXT")
    assert len(blocks) == 1
    check_block(blocks[0], 70, "写入注册表时出错！")
    # The first refused value ends the apply: nothing after it is written.
    assert reg_values(p) == OLD


def test_restoring_the_lock_screen_on_a_locked_policy_key_gives_70(make_prefix):
    p = make_prefix("win64", "win11ent")
    seed_system(p)
    folder = p.install()
    place_installation(folder)
    p.reg_import({CSP_KEY: [r'"LockScreenImagePath"="C:\\old.jpg"',
                            r'"LockScreenImageUrl"="C:\\old.jpg"',
                            '"LockScreenImageStatus"=dword:00000001']})
    deny(p, CSP_KEY)
    write_ini(folder / "Instal.INI", dict(NEW, OEMBackground="0"))
    run_ends(p, ["/AUTO", "-QUIET", "-WRITE"], cwd=folder, exit_code=70)
    blocks = log_blocks(folder / "Tarvik_ERR.TXT")
    assert len(blocks) == 1
    check_block(blocks[0], 70, "删除注册表时出错！", version="10.0.22631")
    assert p.reg_query(CSP_KEY, "LockScreenImageStatus") == ("REG_DWORD", "0x1")
