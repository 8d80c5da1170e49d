"""Wine prefixes of the project's own, for the tests that run Windows programs.

Two template prefixes are booted once per build folder (64-bit, where the 32-bit
Tarvik.exe runs under WoW64, and 32-bit), in the Simplified Chinese locale so that
the ANSI code page is 936. Every test works on a fresh copy: the big, read-only
parts of the template are hard-linked, the registry hives are copied, so a reset
costs a fraction of a second. Each copy has its own wineserver, stopped when the
test ends, and tests that show windows get their own Xvfb.

    python3 winehost.py templates     # boot the templates (CTest runs this first)
"""

from __future__ import annotations

import contextlib
import fcntl
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path, PureWindowsPath

SOURCE = Path(os.environ.get("TARVIK_SOURCE", Path(__file__).resolve().parents[2]))
BUILD = Path(os.environ.get("TARVIK_WINDOWS_BUILD", SOURCE / "build" / "windows"))
WORK = Path(os.environ.get("TARVIK_WINE_WORK", SOURCE / "build" / "native" / "wine"))
LOCALE = "zh_CN.UTF-8"

# winecfg's names for the host versions the tests use.
VERSIONS = {"win7": "6.1", "win8": "6.2", "vista": "6.0", "win81": "6.3", "winxp": "5.1",
            "winxp64": "5.2"}

NT_KEY = r"HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion"

# The program's two builds: a 64-bit prefix runs both (Tarvik.exe under WoW64), a
# 32-bit one only Tarvik.exe. Each has the test driver of its own bitness.
PROGRAMS = ("Tarvik", "Tarvik64")


def driver_of(program: str) -> str:
    return "driver64" if program.endswith("64") else "driver"


WINE64 = "/usr/lib/wine/wine64"


def is_64_bit_image(path: Path) -> bool:
    """Whether the file is an x86-64 PE image (False for anything unreadable)."""
    try:
        with open(path, "rb") as f:
            head = f.read(64)
            if len(head) < 64 or head[:2] != b"MZ":
                return False
            f.seek(int.from_bytes(head[0x3C:0x40], "little"))
            pe = f.read(6)
    except OSError:
        return False
    return pe[:4] == b"PE\0\0" and int.from_bytes(pe[4:6], "little") == 0x8664
# Hosts as real ones write CurrentVersion, seeded over what `winecfg -v` wrote: Windows
# 10 and 11 keep "CurrentVersion" at 6.3 and say "Windows 10" in "ProductName" (Wine's
# own win10 writes 10.0), and a real 8.1 has no version numbers (Wine's writes 6 and 3).
# name: (winecfg version, ProductName, CurrentMajorVersionNumber, CurrentBuild, EditionID)
REAL_HOSTS = {
    "win10pro": ("win10", "Windows 10 Pro", 10, "19045", "Professional"),
    "win11pro": ("win10", "Windows 10 Pro", 10, "22631", "Professional"),
    "win11ent": ("win10", "Windows 10 Enterprise", 10, "22631", "Enterprise"),
    "win11home": ("win10", "Windows 10 Home", 10, "26100", "Core"),
    "win11se": ("win10", "Windows 10 SE", 10, "22631", "CloudEdition"),
    "win81pro": ("win81", "Windows 8.1 Pro", None, "9600", "Professional"),
}


def base_env(prefix: Path) -> dict[str, str]:
    env = {k: v for k, v in os.environ.items() if not k.startswith("WINE")}
    env.update({
        "WINEPREFIX": str(prefix),
        "WINEDEBUG": "-all",
        # No Mono or Gecko installer dialogs: nothing here needs them. Nor the menu
        # builder, which each session's boot starts to mirror the Start menu and file
        # types into the host's desktop: Wine's own, nothing Windows does.
        "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        "LC_ALL": LOCALE,
        "LANG": LOCALE,
    })
    env.pop("DISPLAY", None)
    return env


def _template_dir(arch: str) -> Path:
    return WORK / "templates" / arch


def make_template(arch: str) -> Path:
    """Boots the template prefix of this architecture once (guarded by a lock)."""
    target = _template_dir(arch)
    target.parent.mkdir(parents=True, exist_ok=True)
    with open(target.parent / f".{arch}.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if (target / ".ready").exists():
            return target
        shutil.rmtree(target, ignore_errors=True)
        env = base_env(target)
        env["WINEARCH"] = arch
        subprocess.run(["wineboot", "-i"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        subprocess.run(["wineserver", "-w"], env=env, check=True, timeout=300)
        (target / ".ready").write_text("ok\n")
        return target


def templates() -> None:
    from concurrent.futures import ThreadPoolExecutor
    with ThreadPoolExecutor(2) as pool:
        list(pool.map(make_template, ["win64", "win32"]))


def _copy_prefix(template: Path, target: Path) -> None:
    subprocess.run(["cp", "-al", str(template), str(target)], check=True)
    # Hives and anything Wine rewrites in place must be private to the copy.
    for name in ("system.reg", "user.reg", "userdef.reg"):
        src = template / name
        if src.exists():
            (target / name).unlink()
            shutil.copy2(src, target / name)
    (target / ".ready").unlink(missing_ok=True)


class Display:
    """An Xvfb of the test's own."""

    def __init__(self, width: int = 1024, height: int = 768):
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        self.name = ":" + number.decode().strip()

    def close(self) -> None:
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()

    def screenshot(self, path: Path) -> None:
        """Saves the whole screen as PNG (ImageMagick's import)."""
        subprocess.run(["import", "-display", self.name, "-window", "root", str(path)], check=True,
                       timeout=60)


class Driven(list):
    """What driver.exe printed: one dict a line, each step's {"step", "args", "ok"
    or "failure", ...}, after the set-up's lines and before {"step": "finished"}."""

    def steps(self, name: str) -> list[dict]:
        return [o for o in self if o.get("step") == name]

    def step(self, name: str) -> dict:
        """The first line of that step."""
        found = self.steps(name)
        assert found, f"no {name} in {list(self)}"
        return found[0]

    def outcome(self, name: str) -> dict:
        """The first line of that step, or the failure of any step before it."""
        for o in self:
            if o.get("step") == name or "failure" in o:
                return o
        raise AssertionError(f"no {name} in {list(self)}")

    @property
    def finished(self) -> bool:
        return bool(self) and self[-1] == {"step": "finished"}


def driver_arguments(steps, options) -> list[str]:
    """Options (name=value, a tuple for several words) as --name words, then the steps."""
    words = []
    for name, value in options.items():
        if value is None:
            continue
        words.append("--" + name)
        words += [str(v) for v in value] if isinstance(value, tuple) else [str(value)]
    return words + [str(s) for s in steps]


class Driving:
    """driver.exe running in the background (while another program answers its dialogs
    or message boxes). Its output goes through a file: a process it starts may hold a
    pipe open."""

    def __init__(self, p: "Prefix", program: str, words: list[str], cwd: Path | None):
        self.out = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(p.command(program, *words), env=p.env, cwd=cwd, stdout=self.out,
                                     stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)

    def finish(self, timeout: float = 120) -> tuple[Driven, int]:
        """Waits for the end: the lines and the exit code."""
        try:
            code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise
        self.out.seek(0)
        text = self.out.read().decode("utf-8")
        self.out.close()
        return Driven(json.loads(line) for line in text.splitlines() if line.strip()), code


class Prefix:
    """A fresh copy of a template prefix, set to one Windows version."""

    def __init__(self, arch: str = "win64", version: str = "win7", display: Display | None = None):
        self.arch = arch
        template = make_template(arch)
        root = WORK / "prefixes"
        root.mkdir(parents=True, exist_ok=True)
        self.path = Path(tempfile.mkdtemp(prefix=f"{arch}-{version}-", dir=root))
        self.path.rmdir()
        _copy_prefix(template, self.path)
        self.display = display
        self._system_programs: dict[str, bool] = {}
        self.env = base_env(self.path)
        if display:
            self.env["DISPLAY"] = display.name
        self._warm_up()
        real = REAL_HOSTS.get(version)
        if real:
            version = real[0]
        if version != "win7":
            self.wine("winecfg", "-v", version, check=True)
        if real:
            self.seed_host(*real[1:])

    def _warm_up(self) -> None:
        # The first Wine process starts the wineserver and the desktop process, and
        # they inherit its stdout/stderr: a pipe held by them would make every
        # capture of that output wait for the wineserver's end. Start them first,
        # with nothing attached.
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-p"], env=self.env, timeout=60, **quiet)
        subprocess.run(self.command(self.tool("msgbox"), "0"), env=self.env, timeout=120, **quiet)

    # ---------------------------------------------------------------- running
    def command(self, program: str, *args: str) -> list[str]:
        """The command line that runs `wine program args` as Wine would, without the
        detour its loader takes through start.exe, a second Wine process each run,
        for a bare name or an image of the other bitness: a bare name is the system
        program a 32-bit process finds first (SysWOW64's under WoW64), a 64-bit image
        goes to wine64. Anything else goes to wine as it is."""
        if not re.search(r"[\\/:]", program):
            name = program if program.lower().endswith(".exe") else program + ".exe"
            system = "syswow64" if self.arch == "win64" else "system32"
            found = rf"C:\windows\{system}\{name}"
            if name.lower() not in self._system_programs:
                self._system_programs[name.lower()] = self.host_path(found).is_file()
            if self._system_programs[name.lower()]:
                return ["wine", found, *args]
        elif self.arch == "win64":
            host = self.file_of(program)
            if host is not None and is_64_bit_image(host):
                return [WINE64, program, *args]
        return ["wine", program, *args]

    def file_of(self, program: str) -> Path | None:
        """The host file of a program given by a host path or a Windows path on a
        drive of the prefix, or None."""
        if program.startswith("/"):
            return Path(program)
        win = PureWindowsPath(program)
        if not re.fullmatch(r"[A-Za-z]:", win.drive) or not win.root:
            return None
        if win.drive.upper() == "C:":
            return self.host_path(program)
        return (self.path / "dosdevices" / win.drive.lower()).resolve().joinpath(*win.parts[1:])

    def wine(self, *args: str, cwd: Path | None = None, timeout: float = 120, check: bool = False,
             env: dict[str, str] | None = None, stdin: str | None = None) -> subprocess.CompletedProcess:
        full_env = dict(self.env, **(env or {}))
        # Output through files, so that only the program itself is waited for.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            result = subprocess.run(self.command(*args), env=full_env, cwd=cwd, stdout=out, stderr=err,
                                    timeout=timeout, input=stdin.encode() if stdin else None,
                                    stdin=None if stdin else subprocess.DEVNULL)
            out.seek(0)
            err.seek(0)
            result.stdout, result.stderr = out.read(), err.read()
        if check:
            result.check_returncode()
        return result

    def start(self, *args: str, cwd: Path | None = None,
              env: dict[str, str] | None = None) -> subprocess.Popen:
        full_env = dict(self.env, **(env or {}))
        return subprocess.Popen(self.command(*args), env=full_env, cwd=cwd, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def tool(self, name: str) -> str:
        """Host path of one of the harness programs of the Windows build."""
        path = BUILD / f"{name}.exe"
        if not path.exists():
            raise FileNotFoundError(path)
        return str(path)

    def start_drive(self, *steps, at: str | None = None, exe: str = "driver",
                    cwd: Path | None = None, driver: str = "driver", **options) -> Driving:
        """Starts driver.exe (or `driver`.exe, driver64 for the 64-bit build) with these
        steps (names and their arguments, in order). `at` is a folder to run it from
        as `exe`.exe (on C: it is copied there once); the current folder is then that
        folder. The options are the driver's: start="form", screen=(w, h),
        refuse=NAME, deny_key=KEY, leaks=N."""
        program = self.tool(driver)
        if at:
            program = at.rstrip("\\") + f"\\{exe}.exe"
            if at.upper().startswith("C:"):
                folder = self.host_path(at)
                if not (folder / f"{exe}.exe").exists():
                    folder.mkdir(parents=True, exist_ok=True)
                    shutil.copy2(BUILD / f"{driver}.exe", folder / f"{exe}.exe")
                cwd = cwd or folder
        return Driving(self, program, driver_arguments(steps, options), cwd)

    def drive(self, *steps, at: str | None = None, exe: str = "driver", cwd: Path | None = None,
              timeout: float = 120, driver: str = "driver", **options) -> Driven:
        """Runs driver.exe to its end (see start_drive) and gives its lines; it must
        have run every step."""
        out, code = self.start_drive(*steps, at=at, exe=exe, cwd=cwd, driver=driver,
                                     **options).finish(timeout)
        assert code == 0 and out.finished, (code, list(out))
        return out

    def messagebox(self, timeout_ms: int = 20000, leave: bool = False) -> dict[str, str] | None:
        """Waits for a message box, presses OK and gives its title and text; with
        leave, leaves it open and gives its owner's class and the open boxes' count too."""
        args = [str(timeout_ms)] + (["--leave"] if leave else [])
        result = self.wine(self.tool("msgbox"), *args, timeout=timeout_ms / 1000 + 30)
        out = result.stdout.decode("utf-8", "replace")
        if result.returncode != 0:
            return None
        fields = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        fields = {k: v.replace("\\n", "\n").replace("\\r", "\r").replace("\\\\", "\\")
                  for k, v in fields.items()}
        return fields if leave else {k: fields[k] for k in ("title", "text")}

    def dialog(self, *args: str) -> dict[str, str]:
        """Answers the next file dialog with dialog_driver.exe (--type PATH --ok, --cancel, ...)
        and gives what it printed (title=, filter=, closed=)."""
        result = self.wine(self.tool("dialog_driver"), "--timeout", "30000", *args, timeout=90)
        text = result.stdout.decode("utf-8", "replace")
        assert result.returncode == 0, text
        return dict(line.split("=", 1) for line in text.splitlines() if "=" in line)

    def add_drive(self, letter: str) -> Path:
        """A drive of the prefix (dosdevices link to a host folder of its own, which
        Wine reports as a fixed drive); gives the host folder. Restarts the session,
        since drives are read when it starts."""
        folder = self.path / f"drive_{letter.lower()}"
        folder.mkdir()
        (self.path / "dosdevices" / f"{letter.lower()}:").symlink_to(folder)
        self.kill()
        self._warm_up()
        return folder

    def kill(self) -> None:
        # Waited for here, not in the background: a killer that starts late finds the
        # next server of this prefix (or of one made later on the same inode) and ends it.
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=60)
        subprocess.run(["wineserver", "-w"], env=self.env, capture_output=True, timeout=60)

    def close(self) -> None:
        self.kill()
        shutil.rmtree(self.path, ignore_errors=True)

    # ------------------------------------------------------------------ files
    def host_path(self, windows_path: str) -> Path:
        """The host path of a C: path, matching existing names without regard to case."""
        win = PureWindowsPath(windows_path)
        if win.drive.upper() != "C:":
            raise ValueError(windows_path)
        current = self.path / "drive_c"
        for part in win.parts[1:]:
            match = None
            if current.is_dir():
                for entry in os.listdir(current):
                    if entry.lower() == part.lower():
                        match = entry
                        break
            current = current / (match or part)
        return current

    @property
    def system32(self) -> Path:
        """The native system folder (system32 is the 64-bit one in a 64-bit prefix)."""
        return self.host_path(r"C:\windows\system32")

    @property
    def syswow64(self) -> Path:
        return self.host_path(r"C:\windows\syswow64")

    def install(self, folder: str = r"C:\Tarvik", exe: str = "Tarvik") -> Path:
        """Copies Tarvik.exe (or another program of the build) into the prefix."""
        target = self.host_path(folder)
        target.mkdir(parents=True, exist_ok=True)
        shutil.copy2(BUILD / f"{exe}.exe", target / f"{exe}.exe")
        return target

    # --------------------------------------------------------------- registry
    def reg(self, *args: str, check: bool = True) -> str:
        result = self.wine("reg", *args, check=False)
        if check and result.returncode != 0:
            raise RuntimeError(f"reg {' '.join(args)}: {result.stdout!r} {result.stderr!r}")
        return result.stdout.decode("cp936", "replace")

    def reg_add(self, key: str, name: str, kind: str, data: str, view: int = 64) -> None:
        self.reg("add", key, "/v", name, "/t", kind, "/d", data, "/f", f"/reg:{view}")

    def reg_add_key(self, key: str, view: int = 64) -> None:
        self.reg("add", key, "/f", f"/reg:{view}")

    def reg_delete(self, key: str, name: str | None = None, view: int = 64) -> None:
        args = ["delete", key] + (["/v", name] if name else []) + ["/f", f"/reg:{view}"]
        self.reg(*args, check=False)

    def reg_import(self, sections: dict[str, list[str]], view: int | None = None) -> None:
        """One `reg import` (a Wine start each costs) of {key: [value line, ...]}, keys
        written as HKLM\\... or in full; the value lines are in .reg syntax. The view
        defaults to the native one."""
        lines = ["Windows Registry Editor Version 5.00", ""]
        for key, values in sections.items():
            if key.upper().startswith("HKLM\\"):
                key = "HKEY_LOCAL_MACHINE" + key[4:]
            lines += [f"[{key}]", *values, ""]
        target = self.host_path(r"C:\tarvik_import.reg")
        target.write_bytes(b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le"))
        if view is None:
            view = 64 if self.arch == "win64" else 32
        result = self.wine("reg", "import", r"C:\tarvik_import.reg", f"/reg:{view}")
        target.unlink()
        assert result.returncode == 0, result.stderr[-2000:]

    def seed_host(self, product: str, major: int | None, build: str, edition: str) -> None:
        """CurrentVersion as a real host has it, in the native view."""
        numbers = ([f'"CurrentMajorVersionNumber"=dword:{major:08x}',
                    '"CurrentMinorVersionNumber"=dword:00000000'] if major is not None else
                   ['"CurrentMajorVersionNumber"=-', '"CurrentMinorVersionNumber"=-'])
        self.reg_import({NT_KEY: ['"CurrentVersion"="6.3"', f'"ProductName"="{product}"', *numbers,
                                  f'"CurrentBuild"="{build}"', f'"CurrentBuildNumber"="{build}"',
                                  f'"EditionID"="{edition}"']})

    def reg_query(self, key: str, name: str, view: int = 64) -> tuple[str, str] | None:
        """(type, data) as `reg query` prints them, or None when missing."""
        result = self.wine("reg", "query", key, "/v", name, f"/reg:{view}")
        if result.returncode != 0:
            return None
        text = result.stdout.decode("cp936", "replace")
        for line in text.splitlines():
            m = re.match(r"^\s+(.+?)\s+(REG_[A-Z_]+)\s*(.*)$", line)
            if m and m.group(1).lower() == name.lower():
                return m.group(2), m.group(3)
        return None


@contextlib.contextmanager
def prefix(arch: str = "win64", version: str = "win7", display: bool = False, **kw):
    screen = Display(**kw) if display else None
    p = Prefix(arch, version, screen)
    try:
        yield p
    finally:
        p.close()
        if screen:
            screen.close()


if __name__ == "__main__":
    if sys.argv[1:] == ["templates"]:
        start = time.time()
        templates()
        print(f"templates ready in {time.time() - start:.1f}s")
    else:
        print(__doc__)
        sys.exit(2)
