#!/usr/bin/env python3
"""Makes a user's manual in Markdown into the plain text the release archive carries:
UTF-8 with a signature and CRLF line ends, which Notepad reads on every Windows from
XP on, with the markup taken out and each table row laid out as a short block, since
Notepad shows long lines unwrapped.

    manual_text.py docs/manual.zh-CN.md Manual-zh.TXT
"""

import re
import sys
import unicodedata
from pathlib import Path

WIDTH = 78
# Characters a line never begins with (the closing punctuation of Chinese text).
NO_LINE_START = set("，。、：；！？）」』”’》〉】,.;:!?)")
# ... and never ends with (the opening ones).
NO_LINE_END = set("（「『“‘《〈【(")
CJK = re.compile(r"[\u2e80-\u9fff\uff00-\uffef\u3000-\u303f]")


def width(text: str) -> int:
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def inline(text: str) -> str:
    text = re.sub(r"\[([^\]]+)\]\((https?://[^)]+)\)", r"\1 (\2)", text)
    text = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"\*\*([^*]+)\*\*", r"\1", text)
    text = text.replace(r"\|", "|")
    # The program's own texts keep a mark: 「不支持您的操作系统！」.
    text = re.sub(r"`([^`]+)`", lambda m: f"「{m.group(1)}」" if CJK.search(m.group(1)) else m.group(1), text)
    return text


def wrap(text: str, indent: str) -> list[str]:
    """Lines of at most WIDTH columns: Latin words break at blanks, CJK anywhere."""
    pieces = re.findall(r"[\u2e80-\u9fff\uff00-\uffef\u3000-\u303f]|[^\s\u2e80-\u9fff\uff00-\uffef\u3000-\u303f]+|\s+", text)
    lines, line = [], ""
    for piece in pieces:
        if piece.isspace():
            piece = " "
            if not line:
                continue
        if (line and width(indent + line + piece) > WIDTH and piece != " "
                and piece[0] not in NO_LINE_START and line[-1] not in NO_LINE_END):
            lines.append(line.rstrip())
            line = ""
            if piece == " ":
                continue
        line += piece
    if line.strip():
        lines.append(line.rstrip())
    return [indent + l for l in lines] or [indent.rstrip()]


def cells(row: str) -> list[str]:
    parts = re.split(r"(?<!\\)\|", row.strip().strip("|"))
    return [inline(p.strip()) for p in parts]


def table(rows: list[str]) -> list[str]:
    header = cells(rows[0])
    out = []
    for row in rows[2:]:
        values = cells(row)
        out += wrap(values[0], "  ")
        for name, value in zip(header[1:], values[1:]):
            out += wrap(value if len(header) == 2 else f"{name}：{value}"
                        if not name.isascii() else f"{name}: {value}", "      ")
    return out


def convert(markdown: str) -> str:
    out: list[str] = []
    lines = markdown.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        heading = re.match(r"(#+) (.*)", line)
        if line.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(lines[i])
                i += 1
            out += table(rows)
            continue
        if heading:
            title = inline(heading.group(2))
            out += [title, "=-~"[min(len(heading.group(1)), 3) - 1] * width(title)]
        elif line.startswith("    ") or not line.strip():
            out.append(line)  # code and scripts, as printed
        else:
            # A paragraph or list as a whole: a code span or a link may run on.
            start = i
            while (i + 1 < len(lines) and lines[i + 1].strip() and not lines[i + 1].startswith(("|", "#"))
                   and not lines[i + 1].startswith("    ")):
                i += 1
            out += inline("\n".join(lines[start:i + 1])).split("\n")
        i += 1
    return "\ufeff" + "\r\n".join(out).rstrip() + "\r\n"


def main() -> None:
    source, target = map(Path, sys.argv[1:3])
    target.write_bytes(convert(source.read_text(encoding="utf-8")).encode("utf-8"))


if __name__ == "__main__":
    main()
