"""Tarvik.exe's own std::terminate handler: what it writes under Wine, and that the
executable carries it instead of libstdc++'s handler and demangler."""

import pytest

import winehost

ABORTED = 3  # the run-time's abort()


@pytest.mark.parametrize("how,expected", [
    ("failure", "terminate called after throwing an exception\r\n  what():  拒绝访问。\r\n"),
    ("other", "terminate called after throwing an exception\r\n"),
    ("none", "terminate called without an active exception\r\n"),
    # what() throws again: the second terminate aborts at once instead of recursing
    ("recursive", ""),
])
def test_handler_reports_and_aborts(win64, how, expected):
    result = win64.wine(win64.tool("terminate_probe"), how, timeout=60)
    err = result.stderr.decode("utf-8", "replace")
    assert result.returncode == ABORTED, err
    lines = [line for line in err.splitlines(keepends=True) if "terminate" in line or "what()" in line]
    assert "".join(lines) == expected


def test_executable_has_no_demangler():
    data = (winehost.BUILD / "Tarvik.exe").read_bytes()
    assert b"terminate called after throwing an exception\n" in data, "our handler is linked"
    assert b"terminate called after throwing an instance of" not in data, "libstdc++'s handler"
    assert b"(anonymous namespace)" not in data, "libstdc++'s demangler"
