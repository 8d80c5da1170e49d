"""Fuzzes both programs under Wine with pictures as the unattended mode's logo:
each mutated picture is the OEMLogo.bmp of one `/AUTO -QUIET -WRITE` run of
Tarvik.exe and one of Tarvik64.exe, timed. Metafiles are a third of the pictures
and are mutated record by record (records repeated, dropped, swapped, their
fields set to sizes and counts that players trip over, records of pens, fonts,
transforms and shapes put in); the other kinds byte by byte.
    TARVIK_WINDOWS_BUILD=... TARVIK_WINE_WORK=... python3 tests/fuzz/wine_programs.py PICTURES [WORKERS] [SEED]
Prints the counts per kind, the runs that crashed or took over 5 s, and the
slowest run; such inputs are kept in build/fuzz/program-finds."""

import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "wine"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
import seeds  # noqa: E402
import winehost  # noqa: E402
from unattended_helpers import NEW, place_installation, seed_system  # noqa: E402

SLOW = 5.0
INTERESTING = [0, 1, 2, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000,
               0xFFFFFFFF, 120, 16384, 13107200, 1000000, 0x80000008, 0x80000000 | 17]
VALUES = dict(NEW, ChangeBack="0")


def kind_of(name: str) -> str:
    return name.rsplit(".", 1)[-1] if "." in name else "crafted"


# ---------------------------------------------------------------- record level

def emf_records(b: bytes) -> tuple[bytes, list[bytes]] | None:
    if len(b) < 88 or struct.unpack_from("<I", b, 0)[0] != 1:
        return None
    header = struct.unpack_from("<I", b, 4)[0]
    at, records = header, []
    while at + 8 <= len(b):
        size = struct.unpack_from("<I", b, at + 4)[0]
        if size < 8 or at + size > len(b):
            return None
        records.append(b[at:at + size])
        at += size
    return b[:header], records


def emf_join(header: bytes, records: list[bytes], fix: bool) -> bytes:
    body = b"".join(records)
    if fix:
        header = header[:48] + struct.pack("<II", len(header) + len(body), len(records) + 1) + header[56:]
    return header + body


def wmf_records(b: bytes) -> tuple[bytes, list[bytes]] | None:
    start = 22 if b[:4] == b"\xd7\xcd\xc6\x9a" else 0
    if len(b) < start + 18:
        return None
    at, records = start + 18, []
    while at + 6 <= len(b):
        words = struct.unpack_from("<I", b, at)[0]
        if words < 3 or at + 2 * words > len(b):
            return None
        records.append(b[at:at + 2 * words])
        at += 2 * words
    return b[:start + 18], records


def emr(kind: int, *fields: int) -> bytes:
    return struct.pack(f"<II{len(fields)}I", kind, 8 + 4 * len(fields), *(f & 0xFFFFFFFF for f in fields))


def mr(function: int, *words: int) -> bytes:
    return struct.pack(f"<IH{len(words)}H", 3 + len(words), function, *(w & 0xFFFF for w in words))


def f32(v: float) -> int:
    return struct.unpack("<I", struct.pack("<f", v))[0]


def new_emf_record(r: random.Random) -> bytes:
    big = lambda: r.choice(INTERESTING + [r.randrange(-2000, 2000)])  # noqa: E731
    scale = r.choice([1e-3, 0.5, 2.0, 1e3, 1e6, 1e9, float("inf"), float("nan")])
    return r.choice([
        lambda: emr(38, r.randrange(0, 4), 0, big(), 0, 0),                  # CREATEPEN
        lambda: emr(95, 1, 0, 0, 0, 0, r.choice([0x10000, 0]), big(), 0, 0, 0, 0),  # EXTCREATEPEN
        lambda: emr(82, 1, big(), big(), *([0] * 21)),                        # EXTCREATEFONTINDIRECTW
        lambda: emr(39, r.randrange(0, 4), 0, r.randrange(1 << 24), 0),      # CREATEBRUSHINDIRECT
        lambda: emr(37, r.choice([1, 2, 0x80000008, 0x80000000 | r.randrange(40), big()])),
        lambda: emr(40, r.choice([1, 2, 0x80000008, 0x80000000 | r.randrange(40), big()])),
        lambda: emr(35, f32(scale), 0, 0, f32(scale), f32(r.choice([0, 1e6, 1e12])), 0),
        lambda: emr(36, f32(scale), 0, 0, f32(scale), 0, 0, r.randrange(0, 5)),
        lambda: emr(17, r.randrange(0, 9)),                                 # SETMAPMODE
        lambda: emr(r.choice([9, 11]), big(), big()),                       # window, viewport extents
        lambda: emr(r.choice([31, 32]), big(), big(), big(), big()),        # scale them
        lambda: emr(r.choice([33, 34]), r.choice([0xFFFFFFFF, 1, 0x80000000])),
        lambda: emr(r.choice([42, 43, 30]), big(), big(), big(), big()),    # ELLIPSE, RECTANGLE, clip
        lambda: emr(44, big(), big(), big(), big(), big(), big()),          # ROUNDRECT
        lambda: emr(41, big(), big(), big(), f32(0), f32(360)),             # ANGLEARC
        lambda: emr(59) + emr(43, 0, 0, big(), big()) + emr(60) + emr(r.choice([62, 63, 64, 66])),
    ])()


def new_wmf_record(r: random.Random) -> bytes:
    big = lambda: r.choice([0, 1, 2, 120, 0x7FFF, 0x8000, 0xFFFF, r.randrange(-3000, 3000)])  # noqa: E731
    return r.choice([
        lambda: mr(0x02FA, 0, big(), 0, 0, 0),                 # CREATEPENINDIRECT
        lambda: mr(0x02FB, big(), big(), 0, 0, 0, 0, 0, 0, 0),  # CREATEFONTINDIRECT
        lambda: mr(0x02FC, 0, 0xFF, 0, 0),                     # CREATEBRUSHINDIRECT
        lambda: mr(r.choice([0x012D, 0x01F0]), r.randrange(0, 4)),
        lambda: mr(r.choice([0x020C, 0x020E, 0x020B, 0x020D]), big(), big()),
        lambda: mr(r.choice([0x0410, 0x0412]), big(), big(), big(), big()),
        lambda: mr(0x0103, r.randrange(0, 9)),
        lambda: mr(r.choice([0x041B, 0x0418, 0x0416]), big(), big(), big(), big()),
        lambda: mr(0x0521, 2, 0x6161, big(), big()),
        lambda: mr(r.choice([0x001E, 0x0127]), r.choice([0xFFFF, 1])),
    ])()


def mutate_records(b: bytes, r: random.Random) -> bytes | None:
    enhanced = b[:4] == b"\x01\x00\x00\x00"
    parsed = emf_records(b) if enhanced else wmf_records(b)
    if not parsed:
        return None
    header, records = parsed
    records = list(records)
    end = records.pop() if records else b""
    for _ in range(1 + r.randrange(4)):
        op = r.randrange(6)
        if op == 0 or not records:
            records.insert(r.randrange(len(records) + 1), new_emf_record(r) if enhanced else new_wmf_record(r))
        elif op == 1:
            records.insert(r.randrange(len(records) + 1), r.choice(records))
        elif op == 2:
            del records[r.randrange(len(records))]
        elif op == 3:
            i, j = r.randrange(len(records)), r.randrange(len(records))
            records[i], records[j] = records[j], records[i]
        else:  # a field of a record set to a size or count players trip over
            i = r.randrange(len(records))
            rec = bytearray(records[i])
            first = 8 if enhanced else 6
            if len(rec) >= first + 2:
                width = 4 if enhanced and len(rec) >= first + 4 else 2
                at = first + r.randrange((len(rec) - first) // width) * width
                v = r.choice(INTERESTING) & ((1 << (8 * width)) - 1)
                rec[at:at + width] = v.to_bytes(width, "little")
            records[i] = bytes(rec)
    records.append(end)
    if enhanced:
        return emf_join(header, records, fix=r.random() < 0.9)
    return header + b"".join(records)


# ---------------------------------------------------------------- byte level

def mutate_bytes(b: bytes, r: random.Random) -> bytes:
    b = bytearray(b)
    for _ in range(1 + r.randrange(4)):
        if not b:
            break
        op, at = r.randrange(5), r.randrange(len(b))
        if op == 0:
            b[at] ^= 1 << r.randrange(8)
        elif op == 1:
            b[at] = r.randrange(256)
        elif op == 2:
            v = r.choice(INTERESTING)
            n = min(1 << r.randrange(3), len(b) - at)
            b[at:at + n] = v.to_bytes(4, "little")[:n]
        elif op == 3:
            del b[at + 1:]
        else:
            frm, n = r.randrange(len(b)), r.randrange(1, 65)
            b[at:at + n] = b[frm:frm + n]
    return bytes(b)


def pictures(count: int, seed: int) -> list[tuple[str, bytes]]:
    """`count` pictures, a third of them metafiles, the rest of every other kind."""
    r = random.Random(seed)
    all_seeds = seeds.pictures()
    meta = {n: c for n, c in all_seeds.items() if n.endswith((".emf", ".wmf"))}
    other = {n: c for n, c in all_seeds.items() if n not in meta}
    out = []
    for i in range(count):
        if i % 3 == 0:
            name = r.choice(sorted(meta))
            content = None
            while content is None:
                content = mutate_records(meta[name], r)
            if r.random() < 0.2:
                content = mutate_bytes(content, r)
        else:
            name = r.choice(sorted(other))
            content = mutate_bytes(other[name], r)
        out.append((name, content))
    return out


# ---------------------------------------------------------------- running

def logged_number(log: Path) -> int | None:
    if not log.exists():
        return None
    lines = log.read_bytes().split(b"\r\n")
    numbers = [l.decode("gbk", "replace") for l in lines if l.decode("gbk", "replace").startswith("错误号码：")]
    return int(numbers[-1].split("：", 1)[1]) if numbers else None


def exception(number: int) -> bool:
    """An exception's code (0xC0000005 and its kind), not a failure's HRESULT."""
    unsigned = number & 0xFFFFFFFF
    return unsigned >> 28 == 0xC or unsigned in (0x80000002, 0x80000003, 0x80000004)


def worker(index: int, work: list[tuple[int, str, bytes]], finds: Path) -> list[dict]:
    results = []
    with winehost.prefix("win64", "win7", display=True) as p:
        p.wine("reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD",
               "/d", "0", "/f")
        seed_system(p)
        folders = {}
        for program in ("Tarvik", "Tarvik64"):
            folders[program] = p.install(folder=rf"C:\{program}", exe=program)
            place_installation(folders[program], VALUES, logo=False, back=False)
        for number, name, content in work:
            for program, folder in folders.items():
                (folder / "OEMLogo.bmp").write_bytes(content)
                log = folder / "Tarvik_ERR.TXT"
                log.unlink(missing_ok=True)
                loader = "/usr/lib/wine/wine64" if program == "Tarvik64" else "wine"
                retried = False
                for attempt in range(2):
                    log.unlink(missing_ok=True)
                    started = time.monotonic()
                    try:
                        with tempfile.TemporaryFile() as out:
                            run = subprocess.run([loader, rf"C:\{program}\{program}.exe", "/AUTO", "-QUIET",
                                                  "-WRITE"], env=p.env, cwd=folder, stdout=out, stderr=out,
                                                 stdin=subprocess.DEVNULL, timeout=30)
                        code = run.returncode
                    except subprocess.TimeoutExpired:
                        p.kill()
                        code = None
                    seconds = time.monotonic() - started
                    logged = logged_number(log)
                    # Wine's loader now and then fails to start a process on a busy machine
                    # (exit 1 at once, the program never ran): that run is made again.
                    if not (code == 1 and logged is None and seconds < 0.5) or attempt:
                        break
                    retried = True
                # The crash filter logs the exception's code; a crash it missed leaves no log.
                crashed = code is None or (logged is not None and exception(logged)) or \
                    (code != 0 and logged is None)
                results.append(dict(kind=kind_of(name), program=program, seconds=seconds, code=code,
                                    logged=logged, crashed=crashed, number=number, retried=retried))
                if crashed or seconds > SLOW:
                    (finds / f"{number}-{name}-{program}").write_bytes(content)
                    with open(finds / "finds.txt", "a") as note:
                        note.write(f"{number}-{name}-{program}: exit {code}, logged {logged}, {seconds:.2f} s\n")
    return results


def main(count: int, workers: int, seed: int) -> int:
    finds = Path(__file__).resolve().parents[2] / "build" / "fuzz" / "program-finds"
    finds.mkdir(parents=True, exist_ok=True)
    work = [(i, name, content) for i, (name, content) in enumerate(pictures(count, seed))]
    chunks = [work[i::workers] for i in range(workers)]
    with ThreadPoolExecutor(workers) as pool:
        results = [r for part in pool.map(worker, range(workers), chunks, [finds] * workers) for r in part]
    kinds = {}
    for r in results:
        k = kinds.setdefault(r["kind"], dict(pictures=0, refused=0, crashed=0, slow=0))
        if r["program"] == "Tarvik":
            k["pictures"] += 1
        k["refused"] += r["code"] != 0
        k["crashed"] += r["crashed"]
        k["slow"] += r["seconds"] > SLOW
    for kind, k in sorted(kinds.items()):
        print(f"{kind:8} pictures {k['pictures']:6}  runs refused {k['refused']:6}  crashed {k['crashed']}  "
              f"over {SLOW:.0f} s {k['slow']}")
    slowest = max(results, key=lambda r: r["seconds"])
    crashed = sum(r["crashed"] for r in results)
    slow = sum(r["seconds"] > SLOW for r in results)
    print(f"runs started again after Wine's loader did not start them: {sum(r['retried'] for r in results)}")
    print(f"pictures {len(work)}, runs {len(results)}, crashed {crashed}, over {SLOW:.0f} s {slow}, "
          f"slowest {slowest['seconds']:.2f} s ({slowest['program']}, {slowest['kind']} #{slowest['number']})")
    return 1 if crashed or slow else 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 6,
                  int(sys.argv[3]) if len(sys.argv) > 3 else 1))
