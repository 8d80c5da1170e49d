"""SupportProvider and SupportAppURL written by Tarvik.exe on Windows 10 and 11
prefixes seeded as real hosts (winehost.REAL_HOSTS), kept by a backup and its
restore, and left alone on Windows 7; read back with `reg query` and from the
backup's OEMINFO.INI."""

from unattended_helpers import (NEW, OEM_KEY, OLD, place_installation, read_ini, reg_values,
                                run_ends, seed_system)

APPLIED = {k: NEW[k] for k in OLD}
OWN = dict(NEW, SupportProvider="联想服务中心", SupportAppURL="lenovo-support:")


def support(p) -> tuple:
    return p.reg_query(OEM_KEY, "SupportProvider"), p.reg_query(OEM_KEY, "SupportAppURL")


def only_backup(folder):
    backups = list((folder / "OEM" / "Backup").iterdir())
    assert len(backups) == 1, backups
    return backups[0]


def test_windows_11_names_the_provider_and_a_backup_keeps_it(make_prefix):
    p = make_prefix("win64", "win11pro")
    seed_system(p)
    folder = p.install()

    # A profile without the keys: the Manufacturer names the provider, no app.
    place_installation(folder)
    run_ends(p, ["/AUTO", "-QUIET", "-WRITE"], cwd=folder)
    assert reg_values(p) == APPLIED
    assert support(p) == (("REG_SZ", NEW["Manufacturer"]), None)

    # The profile's own.
    place_installation(folder, values=OWN)
    run_ends(p, ["/AUTO", "-QUIET", "-WRITE"], cwd=folder)
    assert support(p) == (("REG_SZ", OWN["SupportProvider"]), ("REG_SZ", OWN["SupportAppURL"]))

    # A backup writes them (in the code page, as every key), and restoring it
    # brings them back through the window's catalogue load and Save.
    run_ends(p, ["/AUTO", "-QUIET", "-BACKUP"], cwd=folder)
    backup = only_backup(folder)
    saved = read_ini(backup / "OEMINFO.INI")
    assert (saved["SupportProvider"], saved["SupportAppURL"]) == (
        OWN["SupportProvider"], OWN["SupportAppURL"])
    p.reg_delete(OEM_KEY, "SupportProvider")
    p.reg_delete(OEM_KEY, "SupportAppURL")
    out = p.drive("Input_INI", rf"C:\Tarvik\OEM\Backup\{backup.name}\OEMINFO.INI", "Save_OEM",
                  start="form")
    assert out.outcome("Save_OEM").get("ok"), list(out)
    assert support(p) == (("REG_SZ", OWN["SupportProvider"]), ("REG_SZ", OWN["SupportAppURL"]))

    # Save of the system's own profile, where the window shows no field for them.
    out = p.drive("Input_REG", "Save_OEM", start="form")
    assert out.outcome("Save_OEM").get("ok"), list(out)
    assert support(p) == (("REG_SZ", OWN["SupportProvider"]), ("REG_SZ", OWN["SupportAppURL"]))


def test_windows_7_is_unchanged(win64):
    p = win64
    seed_system(p)
    folder = p.install()
    place_installation(folder, values=OWN)
    p.reg_add(OEM_KEY, "SupportProvider", "REG_SZ", "别人的")
    run_ends(p, ["/AUTO", "-QUIET", "-WRITE", "-BACKUP"], cwd=folder)
    assert reg_values(p) == APPLIED
    assert support(p) == (("REG_SZ", "别人的"), None)
    saved = read_ini(only_backup(folder) / "OEMINFO.INI")
    assert "SupportProvider" not in saved and "SupportAppURL" not in saved


def test_re_branding_windows_11_leaves_nothing_of_the_previous_maker(make_prefix):
    """A Windows 11 Pro PC with another maker's support app: a profile without
    SupportAppURL removes it (Get Help would open it), and restoring a backup
    gives exactly what the backup holds."""
    p = make_prefix("win64", "win11pro")
    seed_system(p)
    p.reg_add(OEM_KEY, "SupportProvider", "REG_SZ", "旧厂商服务")
    p.reg_add(OEM_KEY, "SupportAppURL", "REG_SZ", "old-maker-support:")
    folder = p.install()

    place_installation(folder)
    run_ends(p, ["/AUTO", "-QUIET", "-BACKUP", "-WRITE"], cwd=folder)
    assert reg_values(p) == APPLIED
    assert support(p) == (("REG_SZ", NEW["Manufacturer"]), None)

    # The backup holds the old maker's app: restoring it brings it back; a later
    # backup without one (this system's now) takes it away again.
    old = only_backup(folder)
    assert read_ini(old / "OEMINFO.INI")["SupportAppURL"] == "old-maker-support:"
    out = p.drive("Input_INI", rf"C:\Tarvik\OEM\Backup\{old.name}\OEMINFO.INI", "Save_OEM", start="form")
    assert out.outcome("Save_OEM").get("ok"), list(out)
    assert support(p) == (("REG_SZ", "旧厂商服务"), ("REG_SZ", "old-maker-support:"))

    p.reg_delete(OEM_KEY, "SupportAppURL")
    run_ends(p, ["/AUTO", "-QUIET", "-BACKUP"], cwd=folder)
    [new] = [b for b in (folder / "OEM" / "Backup").iterdir() if b != old]
    assert "SupportAppURL" not in read_ini(new / "OEMINFO.INI")
    p.reg_add(OEM_KEY, "SupportAppURL", "REG_SZ", "old-maker-support:")
    out = p.drive("Input_INI", rf"C:\Tarvik\OEM\Backup\{new.name}\OEMINFO.INI", "Save_OEM", start="form")
    assert out.outcome("Save_OEM").get("ok"), list(out)
    assert support(p)[1] is None
