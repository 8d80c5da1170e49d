"""The main window as the UI driver (tools/uidriver.cpp) reads it back: control
ids, the driver's commands, and screenshots into the artifacts folder."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import time
from pathlib import Path

import winehost

# Each control's id is 100 + its tab index; Image1 has none.
TAB = {
    "F_Tarvik": 0, "F_logo": 1, "L_OS": 2, "Label2": 3, "P_OEM": 4, "Combo1": 5, "T_logo": 6,
    "L_logo": 7, "T_Manufacturer": 8, "L_Manufacturer": 9, "T_Model": 10, "L_Model": 11,
    "T_SupportHours": 12, "L_SupportHours": 13, "T_SupportPhone": 14, "L_SupportPhone": 15,
    "T_SupportURL": 16, "L_SupportURL": 17, "T_Owner": 18, "L_Owner": 19, "T_Organization": 20,
    "L_Organization": 21, "T_LogonUI": 22, "L_LogonUI": 23, "C_MLogonUI": 24, "C_CLogonUI": 25,
    "Command1": 26, "Command2": 27, "Command3": 28, "Command4": 29, "C_BACKUP": 30,
    "P_LOGO(0)": 31, "P_LOGO(1)": 32,
}
ID = {name: 100 + tab for name, tab in TAB.items()}
ID["Image1"] = 200

ARTIFACTS = Path(os.environ.get("TARVIK_ARTIFACTS",
                                winehost.SOURCE / "build" / "native" / "artifacts"))


def run_tool(p: winehost.Prefix, exe: str, *args, timeout: float = 60) -> tuple[int, str]:
    """Runs a Windows program of the harness; its output goes through a file, since a
    desktop process that the program may start would hold a pipe open."""
    out_path = p.path / f"out-{time.monotonic_ns()}.txt"
    with open(out_path, "wb") as out:
        result = subprocess.run(p.command(exe, *[str(a) for a in args]), env=p.env, stdout=out,
                                stderr=subprocess.DEVNULL, timeout=timeout)
    text = out_path.read_text("utf-8", "replace")
    out_path.unlink()
    return result.returncode, text


def dialog(p: winehost.Prefix, *args: str) -> dict[str, str]:
    return p.dialog(*args)


class Window:
    """Tarvik's window in one prefix, through the UI driver."""

    def __init__(self, prefix: winehost.Prefix):
        self.p = prefix
        self.exe = prefix.tool("uidriver")

    def driver(self, *args: str, timeout: float = 60):
        return run_tool(self.p, self.exe, *args, timeout=timeout)

    def wait_visible(self, timeout_ms: int = 30000) -> bool:
        return self.driver("wait-visible", timeout_ms, timeout=timeout_ms / 1000 + 30)[0] == 0

    def wait_ready(self, timeout_ms: int = 30000) -> bool:
        return self.driver("wait-ready", timeout_ms, timeout=timeout_ms / 1000 + 30)[0] == 0

    def dump(self) -> dict:
        code, out = self.driver("dump")
        assert code == 0, out
        data = json.loads(out)
        data["by_id"] = {c["id"]: c for c in data["controls"]}
        return data

    def control(self, name: str) -> dict:
        return self.dump()["by_id"][ID[name]]

    def press(self, name: str) -> None:
        code, out = self.driver("press", ID[name])
        assert code == 0, out

    def click(self, name: str) -> None:
        code, out = self.driver("click", ID[name])
        assert code == 0, out

    def select(self, name: str, index: int) -> None:
        code, out = self.driver("select", ID[name], index)
        assert code == 0, out

    def set_text(self, name: str, text: str) -> None:
        code, out = self.driver("settext", ID[name], text)
        assert code == 0, out

    def shows(self, rect, text: str, centre: bool = False, colour: str = "text") -> int:
        """How many pixels of the window's client rectangle rect ([x, y, w, h]) differ
        from text drawn there as a label (see tools/uidriver.cpp); 0: it shows it."""
        code, out = self.driver("shows", *rect, int(centre), colour, text)
        assert code == 0, out
        return json.loads(out)["differing"]

    def keys(self, *chords: str) -> None:
        code, out = self.driver("key", *chords)
        assert code == 0, out

    def close(self) -> None:
        self.driver("close")

    def until(self, predicate, timeout: float = 20.0, what: str = "condition"):
        """Polls the window until predicate(dump) holds; returns that dump."""
        deadline = time.time() + timeout
        while True:
            data = self.dump()
            if predicate(data):
                return data
            if time.time() > deadline:
                raise AssertionError(f"timed out waiting for {what}: {data}")
            time.sleep(0.2)

    def screenshot(self, name: str) -> Path:
        """The screen now, in a file of this prefix's own, also kept as the artifact
        name.png. Cases running side by side may name the same artifact: each reads its
        own shot, and the artifact is replaced whole."""
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        own = self.screenshot_to(Path(self.p.path) / f"{name}.png")
        partial = ARTIFACTS / f".{name}.{os.getpid()}.png"
        shutil.copyfile(own, partial)
        os.replace(partial, ARTIFACTS / f"{name}.png")
        return own

    def screenshot_to(self, path: Path) -> Path:
        self.p.display.screenshot(path)
        return path


def launch(p: winehost.Prefix, *args: str, folder: str = r"C:\Tarvik",
           title: str = "Tarvik 2.0.17", program: str = "Tarvik") -> tuple[Window, object]:
    """Installs Tarvik.exe (or the build named) and starts it; returns once its window
    (captioned `title`) is shown."""
    p.install(folder, exe=program)
    # Wine then draws the caption bar itself: there is no window manager on Xvfb.
    p.reg("add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f")
    proc = p.start(folder + f"\\{program}.exe", *args, cwd=p.host_path(folder))
    window = Window(p)
    # A second Wine process started while the first one brings the session up can
    # stall, so wait for the window on the X side before the driver runs.
    deadline = time.time() + 60
    while time.time() < deadline and proc.poll() is None:
        seen = subprocess.run(["xwininfo", "-display", p.display.name, "-name", title],
                              capture_output=True, text=True)
        if "IsViewable" in seen.stdout:
            break
        time.sleep(0.2)
    if not window.wait_visible(60000):
        window.screenshot("launch-failed")
        box = p.messagebox(1000)
        shot = ARTIFACTS / "launch-failed.png"
        raise AssertionError(f"the main window never became visible (screen: {shot}, box: {box})")
    return window, proc


def px(twips: float, dpi: int) -> int:
    """Twips to pixels as the window places its controls: nearest pixel, halves up."""
    import math
    return math.floor(twips * dpi / 1440 + 0.5)
