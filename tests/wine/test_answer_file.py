"""-XML under Wine: Tarvik_OEM.xml and OEMLOGO.BMP in the current folder, read back
with Python's XML parser, value by value and component by component."""

from pathlib import Path
from xml.dom import minidom

from unattended_helpers import (NEW, NEW_LOGO, OLD, PROGRAM, place_installation, reg_values,
                                same_pixels, seed_system, system_logo, write_bmp)

NS = "urn:schemas-microsoft-com:unattend"
COMPONENT = {"name": "Microsoft-Windows-Shell-Setup", "publicKeyToken": "31bf3856ad364e35",
             "language": "neutral", "versionScope": "nonSxS",
             "xmlns:wcm": "http://schemas.microsoft.com/WMIConfig/2002/State"}
OEM_FIELDS = ["Manufacturer", "Model", "SupportHours", "SupportPhone", "SupportURL"]
# Every character that needs escaping, Chinese text, and values at the 49-byte limit
# that Instal.INI's reader keeps. The reader strips quotes around a whole value,
# so the quotes stand inside.
MARKED = dict(NEW, Manufacturer="联想&<电脑>", Model='MX"2000"型', SupportURL="http://x.cn/?a=1&b=2",
              Owner="O'Brien 装机", Organization="某某科技有限公司'甲'&<乙>\"丙\"")


def run(p, args, cwd: Path, program: str = "Tarvik") -> None:
    result = p.wine(PROGRAM.replace("Tarvik.exe", f"{program}.exe"), *args, cwd=cwd, timeout=90)
    assert result.returncode == 0, (args, result.returncode)


def text(node) -> str:
    return "".join(child.data for child in node.childNodes if child.nodeType == child.TEXT_NODE)


def elements(node) -> list:
    return [child for child in node.childNodes if child.nodeType == child.ELEMENT_NODE]


def read_answer_file(path: Path) -> list[dict[str, str]]:
    """The components' values, after checking the layout around them."""
    raw = path.read_bytes()
    assert raw.startswith(b'<?xml version="1.0" encoding="utf-8"?>')
    document = minidom.parseString(raw)
    root = document.documentElement
    assert (root.tagName, root.getAttribute("xmlns")) == ("unattend", NS)
    settings = elements(root)
    assert [(s.tagName, s.getAttribute("pass")) for s in settings] == [("settings", "specialize")]
    components = elements(settings[0])
    assert [c.getAttribute("processorArchitecture") for c in components] == ["x86", "amd64", "arm64"]
    out = []
    for component in components:
        assert component.tagName == "component"
        assert {k: component.getAttribute(k) for k in COMPONENT} == COMPONENT
        children = elements(component)
        assert [c.tagName for c in children] == ["OEMInformation", "RegisteredOwner",
                                                 "RegisteredOrganization"]
        oem = elements(children[0])
        tags = [c.tagName for c in oem]
        extra = [t for t in ("SupportProvider", "SupportAppURL") if t in tags]
        assert tags == OEM_FIELDS + extra + ["Logo"]
        values = {c.tagName: text(c) for c in oem}
        values["Owner"] = text(children[1])
        values["Organization"] = text(children[2])
        out.append(values)
    return out


def expected(values: dict[str, str]) -> dict[str, str]:
    keys = OEM_FIELDS + ["Owner", "Organization"]
    # The plain path -WRITE writes the logo to (Wine's Windows folder is C:\windows).
    return dict({k: values[k] for k in keys}, Logo=r"C:\windows\SYSTEM32\OEMLOGO.BMP")


def test_xml_exports_the_installation_profile_without_applying_it(win64, program):
    seed_system(win64)
    folder = win64.install(exe=program)
    place_installation(folder, values=MARKED)
    work = win64.host_path(r"C:\Work")
    work.mkdir()

    run(win64, ["/AUTO", "-QUIET", "-XML"], work, program)

    answer = work / "Tarvik_OEM.xml"
    components = read_answer_file(answer)
    assert components == [expected(MARKED)] * 3
    raw = answer.read_bytes()
    # Byte for byte in UTF-8, and escaped rather than dropped or cut.
    assert "某某科技有限公司".encode("utf-8") in raw
    assert "联想&amp;&lt;电脑&gt;".encode("utf-8") in raw
    assert b"\r\n" in raw and raw.count(b"\n") == raw.count(b"\r\n")
    assert same_pixels(work / "OEMLOGO.BMP", folder / "OEMLogo.bmp")
    # Nothing applied, nothing deleted, nothing logged, nothing beside the program.
    assert reg_values(win64) == OLD
    assert sorted(p.name for p in folder.iterdir()) == ["Back.jpg", "Instal.INI", "OEMLogo.bmp",
                                                        f"{program}.exe"]
    assert sorted(p.name for p in work.iterdir()) == ["OEMLOGO.BMP", "Tarvik_OEM.xml"]


def test_xml_comes_after_write_and_before_delete_and_without_instal_ini_takes_the_system(win64):
    seed_system(win64)
    folder = win64.install()
    work = win64.host_path(r"C:\Work")
    work.mkdir()

    # Without Instal.INI: the system's own profile and its logo.
    run(win64, ["/AUTO", "-XML"], work)
    assert read_answer_file(work / "Tarvik_OEM.xml") == [expected(OLD)] * 3
    assert same_pixels(work / "OEMLOGO.BMP", system_logo(win64))

    # With the whole job: the answer file holds what was applied, written before the
    # installation files went.
    place_installation(folder)
    run(win64, ["/AUTO", "-DEL", "-XML", "-QUIET", "-WRITE"], work)
    assert read_answer_file(work / "Tarvik_OEM.xml") == [expected(NEW)] * 3
    reference = work / "new.bmp"
    write_bmp(reference, NEW_LOGO)
    assert same_pixels(work / "OEMLOGO.BMP", reference)
    assert same_pixels(system_logo(win64), reference)
    assert reg_values(win64) == {k: NEW[k] for k in OLD}
    assert not any((folder / n).exists() for n in ("Instal.INI", "OEMLogo.bmp", "Back.jpg"))
    assert not (work / "Tarvik_ERR.TXT").exists()

    # From the program's own folder OEMLOGO.BMP is the installation logo's name, so
    # -DEL takes the exported logo with it (the manual says to export elsewhere).
    place_installation(folder)
    run(win64, ["/AUTO", "-XML", "-DEL"], folder)
    assert (folder / "Tarvik_OEM.xml").exists()
    assert not any(p.name.lower() == "oemlogo.bmp" for p in folder.iterdir())


def test_windows_10_and_later_get_the_support_provider_and_app(make_prefix):
    p = make_prefix("win64", "win11pro")
    seed_system(p)
    folder = p.install()
    work = p.host_path(r"C:\Work")
    work.mkdir()
    place_installation(folder)
    run(p, ["/AUTO", "-QUIET", "-XML"], work)
    assert read_answer_file(work / "Tarvik_OEM.xml") == [
        dict(expected(NEW), SupportProvider=NEW["Manufacturer"])] * 3

    place_installation(folder, values=dict(NEW, SupportProvider="联想服务", SupportAppURL="lenovo-help:"))
    run(p, ["/AUTO", "-QUIET", "-XML"], work)
    assert read_answer_file(work / "Tarvik_OEM.xml") == [
        dict(expected(NEW), SupportProvider="联想服务", SupportAppURL="lenovo-help:")] * 3


def test_xml_run_from_the_windows_folder_writes_nothing_there(win64, program):
    """Run from System32 (Tarvik.exe under WoW64 is shown SysWOW64 there), the export
    would replace the system's OEMLOGO.BMP: it fails first, naming the folder, and
    neither -BACKUP nor -WRITE runs."""
    seed_system(win64)
    folder = win64.install(exe=program)
    place_installation(folder)
    folders = (win64.system32, win64.syswow64)
    before = {f: sorted(x.name.lower() for x in f.iterdir()) for f in folders}
    logo = system_logo(win64).read_bytes()
    for cwd in (win64.system32, win64.host_path(r"C:\windows")):
        result = win64.wine(PROGRAM.replace("Tarvik.exe", f"{program}.exe"), "/AUTO", "-QUIET",
                            "-BACKUP", "-WRITE", "-XML", cwd=cwd, timeout=90)
        assert result.returncode == 1007 & 0xFF, result.stderr[-2000:]
        logs = [f / "Tarvik_ERR.TXT" for f in (*folders, win64.host_path(r"C:\windows"))
                if (f / "Tarvik_ERR.TXT").exists()]
        assert len(logs) == 1, logs
        block = logs[0].read_bytes().decode("gbk").split("\r\n")
        assert "错误号码：1007" in block
        [line] = [x for x in block if x.startswith("错误描述：")]
        assert line.startswith("错误描述：-XML 不在 Windows 文件夹中导出"), line
        assert r"C:\windows" in line, line
        logs[0].unlink()
    for f in folders:
        assert sorted(x.name.lower() for x in f.iterdir()) == before[f], f
        assert not (f / "Tarvik_OEM.xml").exists()
    assert system_logo(win64).read_bytes() == logo
    assert reg_values(win64) == OLD
    assert not (folder / "OEM").exists()

    # Anywhere else, as ever.
    build = win64.host_path(r"C:\Build")
    build.mkdir()
    run(win64, ["/AUTO", "-QUIET", "-XML"], cwd=build, program=program)
    assert (build / "Tarvik_OEM.xml").exists() and (build / "OEMLOGO.BMP").exists()
