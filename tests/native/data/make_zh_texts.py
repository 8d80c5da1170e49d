"""Makes zh_texts.txt: Simplified Chinese texts of profile lengths (at most 49
bytes of GBK), cut from the zh_CN translations that Debian's packages carry.

    python3 make_zh_texts.py [--all] > zh_texts.txt

--all keeps every text found (tens of thousands) instead of a sample of each
length; the encoding test reads whichever file it is given."""

import glob
import random
import re
import struct
import sys


def mo_strings(path):
    data = open(path, "rb").read()
    order = "<" if struct.unpack("<I", data[:4])[0] == 0x950412DE else ">"
    count, _, translated = struct.unpack(order + "III", data[8:20])
    for i in range(count):
        length, offset = struct.unpack(order + "II", data[translated + 8 * i:translated + 8 * i + 8])
        for part in data[offset:offset + length].split(b"\0"):
            try:
                yield part.decode("utf-8")
            except UnicodeDecodeError:
                pass


def texts():
    found = set()
    for path in sorted(glob.glob("/usr/share/locale/zh_CN/LC_MESSAGES/*.mo")):
        for text in mo_strings(path):
            for piece in re.split(r"[\n\r\t%\\<>{}]|\s{2,}", text):
                piece = piece.strip()
                if not re.search("[\u4e00-\u9fff]", piece):
                    continue
                try:
                    if len(piece.encode("gbk")) <= 49:
                        found.add(piece)
                except UnicodeEncodeError:
                    pass
    return sorted(found)


def main():
    found = texts()
    if "--all" not in sys.argv:
        random.seed(7)
        by_length = {}
        for text in found:
            by_length.setdefault(min(len(text), 24), []).append(text)
        found = sorted(t for group in by_length.values() for t in random.sample(group, min(len(group), 200)))
    sys.stdout.write("".join(t + "\n" for t in found))


main()
