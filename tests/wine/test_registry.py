"""Registry values through the program's own operations, against Wine's registry."""

import re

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


def run_tool(p, *steps):
    """Runs registry_tool.exe; gives {key: value} of its output lines."""
    result = p.wine(p.tool("registry_tool"), *steps, timeout=180)
    out = result.stdout.decode("utf-8")
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return values


def text_of(value):
    kind, _, data = value.partition(":")
    assert kind == "text", value
    return bytes.fromhex(data).decode("utf-8")


def raw_of(value):
    """(type, size, ANSI bytes) as RegQueryValueExA reports them."""
    kind, size, data = value.split(":")
    return int(kind), int(size), bytes.fromhex(data)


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
    "write|{k}|logo|text|OEMLOGO.BMP",
    "write|{k}|empty|text|",
    "write|{k}|minus|i16|-1",
    "write|{k}|one|i16|1",
    "write|{k}|long|text|" + "x" * 300,
    "write|{k}|cnshort|text|联想电脑",
    "write|{k}|cnlong|text|a" + "联" * 200,
    "write|{k}|flag|bool|1",
    "write|" + MISSING_KEY + "|logo|text|OEMLOGO.BMP",
    "delete|{k}|gone",
]
RAWS = ["logo", "empty", "minus", "long", "cnshort", "cnlong"]
READS = ["probe", "big", "cn", "exp", "multi", "dw", "be", "bin", "qw", "absent"]


def check_reads(out, big, windir):
    assert text_of(out["read:probe"]) == "sixty-four"
    assert text_of(out["read:big"]) == big
    assert text_of(out["read:cn"]) == "联想电脑"
    assert text_of(out["read:exp"]).lower() == windir.lower() + "\\fonts"
    assert text_of(out["read:multi"]) == "a\0bc"
    assert out["read:dw"] == "i32:-1"
    assert out["read:be"] == "i32:1"
    assert out["read:bin"] == "bytes:070009"
    assert out["read:qw"] == "bytes:0102030405060708"
    assert out["read:absent"] == "empty"
    assert out["read:logo"] == "empty"  # from the missing key


def check_writes(out):
    assert out["write:logo"] == "ok"
    assert out["write:flag"].startswith("fail:1001:")
    assert bytes.fromhex(out["write:flag"].split(":")[2]).decode() == "不支持的值类型"
    assert out["delete:gone"] == "ok"
    assert raw_of(out["raw:logo"]) == (1, 12, b"OEMLOGO.BMP\0")
    assert raw_of(out["raw:empty"]) == (1, 1, b"\0")
    assert raw_of(out["raw:minus"]) == (4, 4, b"\xff\xff\xff\xff")
    # Long texts keep the 255-byte bound, terminated, on a character boundary.
    assert raw_of(out["raw:long"]) == (1, 255, b"x" * 254 + b"\0")
    assert raw_of(out["raw:cnshort"]) == (1, 9, "联想电脑".encode("cp936") + b"\0")
    assert raw_of(out["raw:cnlong"]) == (1, 254, ("a" + "联" * 126).encode("cp936") + b"\0")


def steps(key):
    return ([w.format(k=key) for w in WRITES] + [f"read|{key}|{n}" for n in READS] +
            [f"read|{MISSING_KEY}|logo"] + [f"raw|{key}|{n}" for n in RAWS])


def test_32bit_program_on_64bit_host_uses_the_native_view(win64):
    big, values = fixture_values()
    import_reg(win64, {REG_KEY: values,
                       r"SOFTWARE\Wow6432Node\TarvikTest": ['"probe"="thirty-two"']}, 64)

    out = run_tool(win64, *steps(REG_KEY))
    assert out["osbit"] == "64"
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
    assert query_all(win64, "HKLM\\" + MISSING_KEY, 64) is None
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

    out = run_tool(win32, *steps(REG_KEY))
    assert out["osbit"] == "32"
    check_reads(out, big, r"C:\windows")
    check_writes(out)

    stored = query_all(win32, HKLM_KEY, 32)
    assert stored["logo"] == ("REG_SZ", "OEMLOGO.BMP")
    assert stored["minus"] == ("REG_DWORD", "0xffffffff")
    assert "flag" not in stored and "gone" not in stored
    assert query_all(win32, "HKLM\\" + MISSING_KEY, 32) is None
