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
