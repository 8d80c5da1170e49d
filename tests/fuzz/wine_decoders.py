"""Fuzzes the platform's real decoders under Wine behind the program's own checks:
mutations of every seed picture loaded and drawn as the logo, in driver.exe.
    TARVIK_WINDOWS_BUILD=... TARVIK_WINE_WORK=... python3 tests/fuzz/wine_decoders.py COUNT [ROUNDS]
Prints, per seed, how many inputs were decoded and refused; an input that ends
the driver any other way is kept in build/fuzz/wine-crashes."""

import json
import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "wine"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
import seeds  # noqa: E402
import winehost  # noqa: E402


def main(count: int, rounds: int) -> int:
    crashes = Path(__file__).resolve().parents[2] / "build" / "fuzz" / "wine-crashes"
    crashes.mkdir(parents=True, exist_ok=True)
    total = decoded = refused = crashed = 0
    with winehost.prefix("win64", "win7", display=True) as p:
        p.wine("reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD",
               "/d", "0", "/f")
        folder = p.host_path(r"C:\fuzz")
        folder.mkdir(parents=True, exist_ok=True)
        for name, content in seeds.pictures().items():
            (folder / name).write_bytes(content)
            for round_ in range(rounds):
                result = p.wine(p.tool("driver"), "fuzz_pictures", rf"C:\fuzz\{name}", str(count),
                                str(round_ + 1), timeout=3600)
                code = result.returncode
                # Decoders may print their complaints among the driver's lines.
                lines = [l for l in result.stdout.decode("utf-8", "replace").splitlines() if l.startswith("{")]
                done = [o for o in map(json.loads, lines) if o.get("step") == "fuzz_pictures"]
                if code != 0 or not done or "decoded" not in done[0]:
                    crashed += 1
                    shutil.copy(folder / f"{name}.current", crashes / f"{name}-{round_}-{code:#x}")
                    print(f"{name} round {round_}: ended with {code:#x}", flush=True)
                    continue
                total += count
                decoded += done[0]["decoded"]
                refused += done[0]["refused"]
                print(f"{name} round {round_}: {done[0]['decoded']} decoded, {done[0]['refused']} refused",
                      flush=True)
    print(f"inputs {total + crashed}: decoded {decoded}, refused {refused}, ended otherwise {crashed}")
    return 1 if crashed else 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 1))
