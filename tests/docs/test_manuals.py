"""The English and the Chinese manual agree with each other and with the program on
what a script or a builder relies on: the switches (from the command-line reader),
the exit codes and the program's texts for them (from its constants and string
literals), the host table and its editions (from the probe), the answer file's
elements (from its writer). Their prose is not compared; the recipe scripts of both
are run under Wine (tests/wine/test_recipes.py, test_quiet.py)."""

import re
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[2]
MANUALS = {"en": SOURCE / "docs" / "manual.md", "zh": SOURCE / "docs" / "manual.zh-CN.md"}
PROGRAM = [p for layer in ("platform", "pictures", "sysaccess", "form", "profile", "auto", "ui", "startup")
           for p in sorted((SOURCE / layer).rglob("*")) if p.suffix in (".cpp", ".hpp")]

# Each table by its first column's heading in either manual.
TABLES = {"hosts": ("host", "系统"), "switches": ("Switch", "开关"), "exit codes": ("Exit code", "退出码"),
          "answer file": ("element", "元素"), "target numbers": ("Number", "号码")}

# Rows the Chinese manual carries ahead of the English one, for behaviour that other
# branches bring (the -CHECK mode; 87 for an unknown switch under -QUIET). Once the
# English manual has a row, its entry here must go (the test says so).
AWAITING: dict[str, set[str]] = {}

# The numbers of the program's failure table (its headers) that never reach a user:
# guards of its own calls.
NEVER_SHOWN = {"kInvalidPropertyValue": "form: a property index or value out of range",
               "kUnsupportedValueError": "registry: a value kind the program never writes"}

CJK = re.compile(r"[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]")
PLACEHOLDER = re.compile(r"<[^>]*>|\.\.\.|…")


def text(name: str) -> str:
    return MANUALS[name].read_text(encoding="utf-8")


def tables(name: str) -> dict[str, list[list[str]]]:
    """The rows of each table (cells, markup kept), the heading row and rule left out."""
    found, lines = {}, text(name).splitlines()
    for i, line in enumerate(lines):
        if line.startswith("|") and i + 1 < len(lines) and lines[i + 1].startswith("|---"):
            first = split_row(line)[0]
            [kind] = [k for k, headings in TABLES.items() if first in headings] or [None]
            assert kind and kind not in found, f"{name}: table {first!r}"
            rows = []
            for row in lines[i + 2:]:
                if not row.startswith("|"):
                    break
                rows.append(split_row(row))
            found[kind] = rows
    assert set(found) == set(TABLES), name
    return found


def split_row(line: str) -> list[str]:
    return [c.strip() for c in re.split(r"(?<!\\)\|", line.strip().strip("|"))]


def spans(cell: str) -> list[str]:
    return re.findall(r"`([^`]+)`", cell)


def quoted_program_texts(cell: str, name: str) -> list[str]:
    """The program's texts a cell quotes: code spans holding Chinese, and in the
    English manual also its "quoted" Chinese labels (the Chinese one quotes its own
    words that way)."""
    # Chinese words, not a full-width letter or dash shown as an example.
    words = re.compile(r"[\u4e00-\u9fff]")
    found = [s for s in spans(cell) if words.search(s)]
    if name == "en":
        found += [q for q in re.findall(r'"([^"`]+)"', cell) if words.search(q)]
    return sorted(re.sub(r"\s+", "", t) for t in found)


def exit_keys(cell: str) -> set[str]:
    """A row's numbers: "2, 3, 5, ..." -> 2 3 5, "1101 to 1104" -> 1101 ... 1104,
    "other" -> other; a hexadecimal form in brackets repeats the number before it."""
    if cell in ("other", "其他"):
        return {"other"}
    cell = re.sub(r"\([^)]*\)", "", cell)
    keys = set()
    for low, high in re.findall(r"(-?\d+)(?:\s*(?:to|至)\s*(-?\d+))?", cell):
        keys |= {str(n) for n in range(int(low), int(high or low) + 1)}
    return keys


def keyed(rows: list[list[str]], kind: str) -> dict[str, list[str]]:
    out = {}
    for row in rows:
        keys = (exit_keys(row[0]) if kind in ("exit codes", "target numbers")
                else set(spans(row[0])[:1] or [row[0]]))
        for key in keys:
            assert key not in out, (kind, key)
            out[key] = row
    return out


def literals() -> list[str]:
    """The program's string literals that hold Chinese, unescaped, blanks taken out."""
    out = []
    for path in PROGRAM:
        for literal in re.findall(r'"((?:[^"\\\n]|\\.)*)"', path.read_text(encoding="utf-8")):
            literal = literal.replace("\\\\", "\\").replace("\\n", "").replace('\\"', '"')
            if CJK.search(literal):
                out.append(re.sub(r"\s+", "", literal))
    return out


LITERALS = literals()


def program_says(quote: str) -> bool:
    """Whether the program's literals make up the quote's Chinese: each run of it is
    covered by literals, placeholders and Latin text (names, values) aside."""
    rest = re.sub(r"\s+", "", PLACEHOLDER.sub("", quote))
    i = 0
    while i < len(rest):
        match = max((l for l in LITERALS if rest.startswith(l, i)), key=len, default=None)
        if match:
            i += len(match)
        elif CJK.search(rest[i]):
            return False
        else:
            i += 1
    return True


def program_switches() -> set[str]:
    reader = [SOURCE / "sysaccess" / n for n in ("commandline.cpp", "commandline.hpp")]
    return {s for p in reader for s in re.findall(r'"\s*(-[A-Z]+)\s*"', p.read_text(encoding="utf-8"))}


def program_numbers() -> dict[str, tuple[int, str | None]]:
    """The program's own failure numbers by name: the constants of its headers that
    it fails or ends with, or tells a failure by (a source file's own are guards of
    its calls, skipped where they arise), each with the text it goes with where the
    code names one: a text constant on the next line, or a comment after it."""
    sources = [p.read_text(encoding="utf-8") for p in PROGRAM if p.suffix == ".hpp"]
    used = {name for p in PROGRAM for name in re.findall(
        r"(?:Failure\(|endAfterMessage\(\w+, |number\(\) [!=]= )(k\w+)", p.read_text(encoding="utf-8"))}
    found = {}
    pattern = (r"constexpr int32_t (k\w+) = (?:(-?\d+)|static_cast<int32_t>\((0x[0-9A-Fa-f]+)u?\));"
               r"([^\n]*)\n(?:inline const char\* const k\w+Text =\s*\"([^\"]*)\")?")
    for source in sources:
        for name, number, hexadecimal, comment, following in re.findall(pattern, source):
            if name not in used:
                continue
            value = int(number) if number else int(hexadecimal, 16) - (1 << 32)
            said = following or "".join(CJK.findall(comment)) and comment.split("//", 1)[1].strip()
            found[name] = (value, said or None)
    return found


@pytest.mark.parametrize("kind", TABLES)
def test_both_manuals_have_the_same_rows_of_each_table(kind):
    if kind == "hosts":
        # Keyed by position: the same hosts in the same order.
        en, zh = tables("en")[kind], tables("zh")[kind]
        assert len(en) == len(zh)
        for en_row, zh_row in zip(en, zh):
            assert spans(en_row[1]) == spans(zh_row[1]), (en_row[0], zh_row[0])
            assert quoted_program_texts(" ".join(en_row), "en") == quoted_program_texts(" ".join(zh_row), "zh")
        return
    en, zh = keyed(tables("en")[kind], kind), keyed(tables("zh")[kind], kind)
    awaiting = AWAITING.get(kind, set())
    assert not awaiting & set(en), f"the English manual carries {awaiting & set(en)} now: take them out of AWAITING"
    assert set(zh) - awaiting == set(en)
    for key in en:
        # Both quote the program's same texts for the row.
        assert quoted_program_texts(" ".join(en[key]), "en") == quoted_program_texts(" ".join(zh[key]), "zh"), key


def test_the_switch_tables_are_the_switches_the_program_reads():
    switches = program_switches()
    assert {"-BACKUP", "-WRITE", "-XML", "-DEL", "-QUIET"} <= switches  # the reader is found
    for name in MANUALS:
        rows = {spans(row[0])[0] for row in tables(name)["switches"]}
        assert rows == switches, name


def test_every_number_of_the_program_has_its_row_with_the_programs_text():
    numbers = program_numbers()
    assert {70, 1002, 1005, 1006, 1101} <= {n for n, _ in numbers.values()}  # the constants are found
    assert set(NEVER_SHOWN) <= set(numbers), "a name of NEVER_SHOWN is gone from the program"
    for name in MANUALS:
        rows = keyed(tables(name)["exit codes"], "exit codes")
        rows.update({k: v for k, v in keyed(tables(name)["target numbers"], "target numbers").items()
                     if k not in rows})
        for constant, (number, said) in numbers.items():
            if constant in NEVER_SHOWN:
                continue
            assert str(number) in rows, f"{name}: no row for {number}"
            if said:
                quotes = quoted_program_texts(" ".join(rows[str(number)]), name)
                assert any(q.startswith(re.sub(r"\s+", "", said)) for q in quotes), (name, number, said)


def test_every_program_text_the_manuals_quote_is_the_programs():
    for name in MANUALS:
        quotes = {q for line in text(name).splitlines() if not line.startswith("    ")
                  for q in quoted_program_texts(line, name)}
        assert quotes, name
        assert sorted(q for q in quotes if not program_says(q)) == [], name


def test_the_lock_screen_editions_are_the_probes():
    probe = (SOURCE / "sysaccess" / "probe.cpp").read_text(encoding="utf-8")
    [listed] = re.findall(r"honoursLockScreen[^{]*\{[^}]*?\{([^}]*)\}", probe)
    editions = re.findall(r'"(\w+)"', listed)
    assert "Enterprise" in editions
    for name in MANUALS:
        named = set(spans(text(name)))
        assert set(editions) <= named, (name, set(editions) - named)


def test_the_answer_file_tables_are_the_elements_the_program_writes():
    writer = (SOURCE / "auto" / "answer_file.cpp").read_text(encoding="utf-8")
    elements = set(re.findall(r'element\([^,]+, "(\w+)"', writer))
    # The seven text fields stand under their registry value's name (kTextFields).
    fields = (SOURCE / "form" / "form.hpp").read_text(encoding="utf-8")
    texts = set(re.findall(r'\{&Tarvik::T_\w+, "\w+", \d, "(\w+)"\}', fields))
    assert len(texts) == 7 and "kTextFields[i].value" in writer
    elements |= texts
    assert {"Logo", "Manufacturer", "RegisteredOrganization"} <= elements
    for name in MANUALS:
        assert {spans(row[0])[0] for row in tables(name)["answer file"]} == elements, name
