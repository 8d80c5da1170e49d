"""Registry values through the program's own operations, against Wine's registry."""

import re

import winehost

REG_KEY = r"SOFTWARE\TarvikTest"
HKLM_KEY = "HKLM\\" + REG_KEY
MISSING_KEY = r"SOFTWARE\TarvikMissing"
NUL = "\0"


def utf16_hex(text):
    data = text.encode("utf-16-le")
    return ",".join(f"{b:02x}" for b in data)


def import_reg(p, sections, view):
    """One `reg import` of {key below HKLM: [line, ...]} in the given view."""
    p.reg_import({"HKLM\\" + key: values for key, values in sections.items()}, view)


def run(p, *steps, program="Tarvik"):
    """The driver's lines (of the build's bitness), after OS_Bit is probed (startUp)
    and nothing more."""
    return p.drive(*steps, timeout=180, driver=winehost.driver_of(program))


def of_key(out, step, key=REG_KEY):
    """{value name: line} of one step's lines for one key."""
    return {o["args"][1]: o for o in out.steps(step) if o["args"][0] == key}


def raw_of(line):
    """(type, size, ANSI bytes) as RegQueryValueExA reports them."""
    assert line["ok"], line
    return line["type"], line["size"], bytes.fromhex(line["bytes"])


def query_all(p, key, view):
    """{name: (type, data)} of every value `reg query` lists in a key; None when missing."""
    result = p.wine("reg", "query", key, f"/reg:{view}")
    if result.returncode != 0:
        return None
    values = {}
    for line in result.stdout.decode("cp936", "replace").splitlines():
        m = re.match(r"^\s+(\S+)\s+(REG_[A-Z_]+)\s*(.*)$", line)
        if m:
            values[m.group(1).lower()] = (m.group(2), m.group(3))
    return values


def fixture_values():
    big = "".join(chr(ord("a") + i % 26) for i in range(3000))
    expand = utf16_hex("%WINDIR%\\Fonts" + NUL)
    multi = utf16_hex("a" + NUL + "bc" + NUL + NUL)
    return big, [
        '"probe"="sixty-four"',
        f'"big"="{big}"',
        '"cn"="联想电脑"',
        f'"exp"=hex(2):{expand}',
        f'"multi"=hex(7):{multi}',
        '"dw"=dword:ffffffff',
        '"be"=hex(5):00,00,00,01',
        '"bin"=hex:07,00,09',
        '"qw"=hex(b):01,02,03,04,05,06,07,08',
        '"gone"="delete me"',
    ]


WRITES = [
    ("{k}", "logo", "text", "OEMLOGO.BMP"),
    ("{k}", "empty", "text", ""),
    ("{k}", "minus", "i16", "-1"),
    ("{k}", "one", "i16", "1"),
    ("{k}", "long", "text", "x" * 300),
    ("{k}", "cnshort", "text", "联想电脑"),
    ("{k}", "cnlong", "text", "a" + "联" * 200),
    ("{k}", "flag", "bool", "1"),
    (MISSING_KEY, "logo", "text", "OEMLOGO.BMP"),
]
RAWS = ["logo", "empty", "minus", "long", "cnshort", "cnlong"]
READS = ["probe", "big", "cn", "exp", "multi", "dw", "be", "bin", "qw", "absent"]


def check_reads(out, big, windir):
    value = {name: line["value"] for name, line in of_key(out, "Read_REG").items()}
    assert value["probe"] == {"text": "sixty-four"}
    assert value["big"] == {"text": big}
    assert value["cn"] == {"text": "联想电脑"}
    assert value["exp"]["text"].lower() == windir.lower() + "\\fonts"
    assert value["multi"] == {"text": "a\0bc"}
    assert value["dw"] == {"i32": -1}
    assert value["be"] == {"i32": 1}
    assert value["bin"] == {"bytes": "070009"}
    assert value["qw"] == {"bytes": "0102030405060708"}
    assert value["absent"] == {"empty": True}
    assert of_key(out, "Read_REG", MISSING_KEY)["logo"]["value"] == {"empty": True}


def check_writes(out):
    writes = of_key(out, "Write_REG")
    assert [name for name, line in writes.items() if not line.get("ok")] == ["flag"]
    assert writes["flag"]["failure"] == {"number": 1001, "description": "不支持的值类型"}
    # A key that is not there is made.
    assert of_key(out, "Write_REG", MISSING_KEY)["logo"]["ok"]
    assert of_key(out, "Delete_REG")["gone"]["ok"]
    raw = of_key(out, "raw_value")
    assert raw_of(raw["logo"]) == (1, 12, b"OEMLOGO.BMP\0")
    assert raw_of(raw["empty"]) == (1, 1, b"\0")
    assert raw_of(raw["minus"]) == (4, 4, b"\xff\xff\xff\xff")
    # Long texts keep the 255-byte bound, terminated, on a character boundary.
    assert raw_of(raw["long"]) == (1, 255, b"x" * 254 + b"\0")
    assert raw_of(raw["cnshort"]) == (1, 9, "联想电脑".encode("cp936") + b"\0")
    assert raw_of(raw["cnlong"]) == (1, 254, ("a" + "联" * 126).encode("cp936") + b"\0")


def steps(key):
    words = ["Read_REG", MISSING_KEY, "logo"]  # before the write that makes it
    for k, name, kind, data in WRITES:
        words += ["Write_REG", k.format(k=key), name, kind, data]
    words += ["Delete_REG", key, "gone"]
    for name in READS:
        words += ["Read_REG", key, name]
    for name in RAWS:
        words += ["raw_value", key, name]
    return words


def test_both_programs_on_64bit_host_use_the_native_view(win64, program):
    big, values = fixture_values()
    import_reg(win64, {REG_KEY: values,
                       r"SOFTWARE\Wow6432Node\TarvikTest": ['"probe"="thirty-two"']}, 64)

    out = run(win64, *steps(REG_KEY), program=program)
    assert out.step("start")["OS_Bit"] == 64
    check_reads(out, big, r"C:\windows")
    check_writes(out)

    native = query_all(win64, HKLM_KEY, 64)
    wow = query_all(win64, HKLM_KEY, 32)
    assert native["logo"] == ("REG_SZ", "OEMLOGO.BMP")
    assert native["empty"][0] == "REG_SZ" and native["empty"][1] == ""
    assert native["minus"] == ("REG_DWORD", "0xffffffff")
    assert native["one"] == ("REG_DWORD", "0x1")
    assert native["cnshort"] == ("REG_SZ", "联想电脑")
    assert "flag" not in native and "gone" not in native
    assert set(wow) == {"probe"}, wow
    assert query_all(win64, "HKLM\\" + MISSING_KEY, 64) == {"logo": ("REG_SZ", "OEMLOGO.BMP")}
    assert query_all(win64, "HKLM\\" + MISSING_KEY, 32) is None


def test_ansi_codec_on_code_page_936(win32):
    result = win32.wine(win32.tool("tarvik_wine_tests"), "--gtest_filter=RegistryAnsi*", timeout=180)
    out = result.stdout.decode("utf-8", "replace")
    assert result.returncode == 0, out
    for name in ("ConvertsThroughCodePage936AndKeepsNuls", "LongDoubleByteTextIsCutBetweenCharacters"):
        assert f"[       OK ] RegistryAnsi.{name}" in out, out


def test_32bit_host_has_one_view_and_it_is_used(win32):
    big, values = fixture_values()
    import_reg(win32, {REG_KEY: values}, 32)

    out = run(win32, *steps(REG_KEY))
    assert out.step("start")["OS_Bit"] == 32
    check_reads(out, big, r"C:\windows")
    check_writes(out)

    stored = query_all(win32, HKLM_KEY, 32)
    assert stored["logo"] == ("REG_SZ", "OEMLOGO.BMP")
    assert stored["minus"] == ("REG_DWORD", "0xffffffff")
    assert "flag" not in stored and "gone" not in stored
    assert query_all(win32, "HKLM\\" + MISSING_KEY, 32) == {"logo": ("REG_SZ", "OEMLOGO.BMP")}
