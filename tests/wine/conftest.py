import os
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).parent))
import winehost  # noqa: E402

# CTest runs a long file as several tests side by side (cmake/native.cmake says how
# many): TARVIK_SHARD=k/n keeps every n-th collected case from the k-th on, so the n
# shards together run each case once, whatever cases the file gains or loses.
SHARD = os.environ.get("TARVIK_SHARD")


def shard_of(text: str) -> tuple[int, int]:
    index, count = (int(x) for x in text.split("/"))
    if not 1 <= index <= count:
        raise pytest.UsageError(f"TARVIK_SHARD={text}: not k/n with 1 <= k <= n")
    return index, count


def pytest_collection_modifyitems(config, items):
    if not SHARD:
        return
    index, count = shard_of(SHARD)
    kept = items[index - 1::count]
    kept_ids = {id(item) for item in kept}
    config.hook.pytest_deselected(items=[i for i in items if id(i) not in kept_ids])
    config._tarvik_file_cases = len(items)
    items[:] = kept


def pytest_sessionfinish(session, exitstatus):
    # A shard left without cases (the file has fewer than n) has nothing to fail.
    if (SHARD and exitstatus == pytest.ExitCode.NO_TESTS_COLLECTED
            and getattr(session.config, "_tarvik_file_cases", 0)):
        session.exitstatus = pytest.ExitCode.OK


@pytest.fixture
def win64():
    """A Windows 7 64-bit prefix with a display of its own."""
    with winehost.prefix("win64", "win7", display=True) as p:
        yield p


@pytest.fixture
def win32():
    """A Windows 7 32-bit prefix with a display of its own."""
    with winehost.prefix("win32", "win7", display=True) as p:
        yield p


@pytest.fixture(params=winehost.PROGRAMS)
def program(request):
    """Each build a 64-bit prefix runs, by name: "Tarvik" (under WoW64) and "Tarvik64".
    Install it with p.install(exe=program); winehost.driver_of(program) is the driver of
    the same bitness."""
    return request.param


@pytest.fixture
def make_prefix():
    """Factory for prefixes of other versions: make_prefix('win64', 'win8')."""
    opened = []

    def make(arch="win64", version="win7", display=True, **kw):
        ctx = winehost.prefix(arch, version, display, **kw)
        opened.append(ctx)
        return ctx.__enter__()

    yield make
    for ctx in reversed(opened):
        ctx.__exit__(None, None, None)
