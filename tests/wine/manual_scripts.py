"""The scripts the user's manuals print, taken as printed: the indented blocks of a
section of the English manual and of its Chinese counterpart. A script both print
alike is one case that stands for both; one they print differently is run twice."""

from pathlib import Path

DOCS = Path(__file__).resolve().parents[2] / "docs"
MANUALS = {"en": DOCS / "manual.md", "zh": DOCS / "manual.zh-CN.md"}
SECTIONS = {
    "recipes": {"en": "### Recipes that always run", "zh": "### 总能运行的调用方法"},
    "installation": {"en": "### Calling it from an installation", "zh": "### 在安装中调用"},
    "fleet": {"en": "### Recipes for a fleet", "zh": "### 核对（-CHECK）与批量管理"},
}


def section(manual: str, name: str) -> str:
    text = MANUALS[manual].read_text(encoding="utf-8")
    heading = SECTIONS[name][manual]
    assert heading in text, (manual, heading)
    return text.split(heading, 1)[1].split("\n### ", 1)[0]


def blocks(manual: str, name: str) -> list[str]:
    """The indented blocks of the section, in order, without their indent."""
    out, current = [], None
    for line in section(manual, name).splitlines():
        if line.startswith("    "):
            if current is None:
                current = []
                out.append(current)
            current.append(line[4:])
        elif line.strip():
            current = None
    return ["\n".join(lines).strip() + "\n" for lines in out]


def printed(name: str, first_lines: str) -> dict[str, str]:
    """{"en+zh" or "en", "zh": block}: the one block of the section in each manual
    that begins with first_lines, the manuals that print it alike taken together."""
    by_text: dict[str, list[str]] = {}
    for manual in MANUALS:
        found = [b for b in blocks(manual, name) if b.startswith(first_lines)]
        assert len(found) == 1, (manual, first_lines, blocks(manual, name))
        by_text.setdefault(found[0], []).append(manual)
    return {"+".join(manuals): text for text, manuals in by_text.items()}


def crlf(script: str) -> bytes:
    """A .cmd file as a builder saves the printed text: the scripts are ASCII, so any
    encoding Notepad picks gives these bytes."""
    return script.replace("\n", "\r\n").encode("ascii")
