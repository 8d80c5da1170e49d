"""Instal.INI and a preset's OEMINFO.INI in each encoding people save them in
(Notepad's ANSI, UTF-8 with and without a signature, UTF-16 LE with one): the
same Chinese values applied by Tarvik.exe, read back with `reg query`; and a
value the code page (936 here) cannot hold, refused naming its key."""

import pytest

from unattended_helpers import (NEW, OLD, check_block, log_blocks, reg_values, run_ends,
                                seed_system)

# 30 Chinese characters: 90 bytes of UTF-8, 60 of UTF-16 or GBK; 49 bytes of the
# code page hold 24 whole ones, whatever the file's encoding.
LONG = dict(NEW, SupportHours="周" * 30)
APPLIED = dict({k: NEW[k] for k in OLD}, SupportHours="周" * 24)
ENCODINGS = {
    "gbk": lambda text: text.encode("gbk"),
    "utf-8": lambda text: text.encode("utf-8"),
    "utf-8 with a signature": lambda text: b"\xef\xbb\xbf" + text.encode("utf-8"),
    "utf-16": lambda text: b"\xff\xfe" + text.encode("utf-16-le"),
}


def profile_text(values: dict[str, str]) -> str:
    return "[General]\r\n" + "".join(f"{k}={v}\r\n" for k, v in values.items())


@pytest.mark.parametrize("encoding", ENCODINGS)
def test_each_encoding_applies_the_same_values(win64, encoding):
    p = win64
    seed_system(p)
    folder = p.install()
    (folder / "Instal.INI").write_bytes(ENCODINGS[encoding](profile_text(LONG)))
    run_ends(p, ["/AUTO", "-QUIET", "-WRITE"], cwd=folder)
    assert reg_values(p) == APPLIED
    assert not (folder / "Tarvik_ERR.TXT").exists()

    # A preset in the window's catalogue reads the same way.
    preset = p.host_path(r"C:\Tarvik\OEM\Preset\A")
    preset.mkdir(parents=True)
    (preset / "OEMINFO.INI").write_bytes(ENCODINGS[encoding](profile_text(dict(NEW, Model="预设-1"))))
    out = p.drive("Input_INI", r"C:\Tarvik\OEM\Preset\A\OEMINFO.INI", "form", start="form")
    form = out.step("form")
    assert form["T_Manufacturer"] == NEW["Manufacturer"] and form["T_Model"] == "预设-1", form


@pytest.mark.parametrize("encoding", ["utf-8", "utf-16"])
def test_a_value_outside_the_code_page_is_refused_naming_its_key(win64, encoding):
    p = win64
    seed_system(p)
    folder = p.install()
    (folder / "Instal.INI").write_bytes(ENCODINGS[encoding](profile_text(dict(NEW, Owner="김철수"))))
    run_ends(p, ["/AUTO", "-QUIET", "-WRITE"], cwd=folder, exit_code=1004)
    blocks = log_blocks(folder / "Tarvik_ERR.TXT")
    assert len(blocks) == 1
    check_block(blocks[0], 1004,
                "分析配置文件时错误！ 区域：General 键：Owner 值含有系统代码页无法表示的字符")
    assert reg_values(p) == OLD  # nothing applied, never "???"


# Files the platform's profile-string service reads (ASCII) against the same
# files made UTF-8 by a comment line, which the program reads itself: the value
# each gives for General/Model. Only cases where the key is found (a missing one
# ends the program with its box).
RULES = [
    "[General]\r\nModel=M1\r\n",
    "[general]\nMODEL=M1",
    "  [ General ]  \n\t Model \t=  M 1 \t\n",
    "[General]\nModel=\"  quoted  \"",
    "[General]\nModel='single'",
    "[General]\nModel=\"unmatched'",
    "[General]\nModel=a=b;c",
    "[General]\nModel=",
    "[General]\nModel=first\nModel=second",
    "[Other]\nModel=x\n[General]\nModel=y",
    "[General]\nModels=x\nModel=y",
]


def test_the_programs_reader_gives_what_the_platforms_service_gives(win64):
    p = win64
    folder = p.host_path(r"C:\Rules")
    folder.mkdir()
    steps = []
    for i, text in enumerate(RULES):
        (folder / f"ansi{i}.ini").write_bytes(text.encode("ascii"))
        (folder / f"utf8{i}.ini").write_bytes(("; 中文\r\n" + text).encode("utf-8"))
        for kind in ("ansi", "utf8"):
            steps += ["ProfileRead", "General", "Model", "50", rf"C:\Rules\{kind}{i}.ini"]
    out = p.drive(*steps)
    values = [line["text"] for line in out.steps("ProfileRead")]
    pairs = list(zip(values[0::2], values[1::2]))
    assert [a for a, b in pairs] == [b for a, b in pairs], list(zip(RULES, pairs))


# Files as builders make them by hand, and what each run leaves. GBK whose bytes
# are also valid UTF-8 (卓越 is D7 BF D4 BD, 思远 CB BC D4 B6) is GBK; UTF-8 with one
# lost byte, and a file no profile is, are refused naming the problem; a NUL ends
# a value whatever the file's form.
SHORT = dict(NEW, Manufacturer="卓越", SupportHours="9-18", Owner="思远", Organization="卓越")
DAMAGED = profile_text(NEW).encode("utf-8").replace("装机用户".encode("utf-8"),
                                                     "装机用户".encode("utf-8")[:-1])
NUL = dict(NEW, Model="MX\0-2000")
HAND_MADE = {
    "short GBK": (profile_text(SHORT).encode("gbk"), 0, None),
    "NUL in GBK": (profile_text(NUL).encode("gbk"), 0, None),
    "NUL in UTF-8": (profile_text(NUL).encode("utf-8"), 0, None),
    "NUL in UTF-16": (b"\xff\xfe" + profile_text(NUL).encode("utf-16-le"), 0, None),
    "damaged UTF-8": (DAMAGED, 1004, "分析配置文件时错误！ 文件是UTF-8编码，但从第{}个字节起已损坏"),
    "70 KB": (profile_text(NEW).encode("gbk") + b";" * 70_000 + b"\r\n", 1004,
              "分析配置文件时错误！ 文件大于64KB，不是配置文件"),
}


@pytest.mark.parametrize("case", HAND_MADE)
def test_hand_made_files(win64, case):
    p = win64
    data, code, line = HAND_MADE[case]
    seed_system(p)
    folder = p.install()
    (folder / "Instal.INI").write_bytes(data)
    run_ends(p, ["/AUTO", "-QUIET", "-WRITE"], cwd=folder, exit_code=code)
    if code == 0:
        applied = SHORT if case == "short GBK" else dict(NEW, Model="MX")
        assert reg_values(p) == {k: applied[k] for k in OLD}
        assert not (folder / "Tarvik_ERR.TXT").exists()
        if "NUL" in case:
            # reg query ends a text at a NUL; the prefix's own file shows what is stored.
            p.kill()
            stored = (p.path / "system.reg").read_text(errors="replace")
            assert '"Model"="MX"\n' in stored[stored.index("OEMInformation"):]
    else:
        assert reg_values(p) == OLD
        blocks = log_blocks(folder / "Tarvik_ERR.TXT")
        offset = DAMAGED.index("装机用户".encode("utf-8")[:-1]) + 10  # where the cut character begins, counted from 1
        check_block(blocks[-1], code, line.format(offset))


def test_a_sparse_gigabyte_is_refused_unread(win64):
    """1 GiB that takes no room on the disk: refused from its first 64 KB."""
    p = win64
    seed_system(p)
    folder = p.install()
    with open(folder / "Instal.INI", "wb") as f:
        f.write(profile_text(NEW).encode("gbk"))
        f.truncate(1 << 30)
    run_ends(p, ["/AUTO", "-QUIET", "-WRITE"], cwd=folder, exit_code=1004, timeout=30)
    check_block(log_blocks(folder / "Tarvik_ERR.TXT")[-1], 1004,
                "分析配置文件时错误！ 文件大于64KB，不是配置文件")
    assert reg_values(p) == OLD
