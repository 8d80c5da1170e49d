import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).parent))
import winehost  # noqa: E402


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
