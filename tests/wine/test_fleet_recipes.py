"""The manuals' recipes for a fleet (English and Chinese), as printed: Install.cmd and the Group Policy
startup script run under Wine (check, write where it differs, check again), and
the Ansible tasks read with a YAML parser and their conditions tried on each exit
code. The PowerShell scripts stand on Microsoft's pages (no PowerShell here)."""

import shutil
from pathlib import Path
from types import SimpleNamespace

import pytest
import yaml

import winehost

from manual_scripts import crlf, printed
from unattended_helpers import (NEW, OLD, OEM_KEY, place_installation, program_path, reg_values,
                                seed_system, system_logo)

APPLIED = {k: NEW[k] for k in OLD}
FOLDER = r"C:\Program Files\Tarvik"
INSTALL = printed("fleet", "@echo off\nrem Install.cmd")
STARTUP = printed("fleet", "@echo off\nrem TarvikStartup.cmd")
ANSIBLE = printed("fleet", "- name: Tarvik -CHECK")


def package(folder: Path) -> None:
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copy2(winehost.BUILD / "Tarvik64.exe", folder / "Tarvik64.exe")
    place_installation(folder)


def check(p) -> int:
    return p.wine(program_path("Tarvik64").replace(r"C:\Tarvik", FOLDER), "/AUTO", "-QUIET", "-CHECK",
                  cwd=p.host_path(FOLDER)).returncode


@pytest.mark.parametrize("script", INSTALL.values(), ids=INSTALL.keys())
def test_install_cmd_keeps_the_package_where_the_detection_runs_and_brands(win64, script):
    p = win64
    seed_system(p)
    pkg = p.host_path(r"C:\Pkg")
    package(pkg)
    (pkg / "Install.cmd").write_bytes(crlf(script))
    installed = p.host_path(FOLDER)
    installed.mkdir(parents=True)
    (installed / "Back.jpg").write_bytes(b"an older package's picture")

    run = p.wine("cmd", "/c", r"C:\Pkg\Install.cmd", cwd=pkg, timeout=120)
    assert run.returncode == 0, run.stderr[-2000:]
    assert reg_values(p) == APPLIED
    assert (installed / "Back.jpg").read_bytes() == (pkg / "Back.jpg").read_bytes()
    assert check(p) == 0
    assert not (installed / "Tarvik_ERR.TXT").exists()


@pytest.mark.parametrize("script", STARTUP.values(), ids=STARTUP.keys())
def test_the_startup_script_writes_only_where_the_check_finds_a_difference(win64, script):
    p = win64
    seed_system(p)
    gpo = p.host_path(r"C:\GPO")
    package(gpo / "Tarvik")
    (gpo / "TarvikStartup.cmd").write_bytes(crlf(script))

    def startup() -> None:
        run = p.wine("cmd", "/c", r"C:\GPO\TarvikStartup.cmd", cwd=gpo, timeout=120)
        assert run.returncode == 0, run.stderr[-2000:]

    startup()  # differs: written
    assert reg_values(p) == APPLIED
    assert check(p) == 0
    logo = system_logo(p).stat().st_mtime_ns
    startup()  # the same: not written again
    assert system_logo(p).stat().st_mtime_ns == logo
    p.reg_add(OEM_KEY, "Model", "REG_SZ", "Old-1")
    startup()
    assert reg_values(p) == APPLIED and check(p) == 0
    assert not p.host_path(FOLDER + r"\Tarvik_ERR.TXT").exists()


@pytest.mark.parametrize("text", ANSIBLE.values(), ids=ANSIBLE.keys())
def test_the_ansible_tasks_check_then_write_only_on_a_difference(text):
    check_task, write_task = yaml.safe_load(text)
    for task, switch in ((check_task, "-CHECK"), (write_task, "-WRITE")):
        command = task["ansible.windows.win_command"]
        assert command == f'"{FOLDER}\\Tarvik64.exe" /AUTO -QUIET {switch}', command
        assert task["args"] == {"chdir": FOLDER}
    assert check_task["register"] == "tarvik_check" and check_task["changed_when"] is False
    assert write_task["register"] == "tarvik_write"

    def holds(expression: str, **names) -> bool:
        # The conditions are plain comparisons, the same in Jinja and Python.
        return bool(eval(expression, {}, {k: SimpleNamespace(rc=v) for k, v in names.items()}))

    for rc, failed, writes in ((0, False, False), (1, False, True), (5, True, False), (87, True, False)):
        assert holds(check_task["failed_when"], tarvik_check=rc) == failed, rc
        assert holds(write_task["when"], tarvik_check=rc) == writes, rc
    assert holds(write_task["changed_when"], tarvik_write=0)
    assert holds(write_task["failed_when"], tarvik_write=70)
    assert not holds(write_task["failed_when"], tarvik_write=0)
