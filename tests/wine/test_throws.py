"""Tarvik.exe's stand-ins for libstdc++'s own throws (startup/throws.cpp): under
Wine each is caught as the library's would be and says the same, and the
executable carries none of the reference-counted string that the library's bring."""

import winehost

CASES = ["length", "string length", "substr", "at", "null", "stoi text", "stoi range", "allocate",
         "allocate array", "format"]


def caught(prefix, tool):
    result = prefix.wine(prefix.tool(tool), timeout=60)
    out = result.stdout.decode("utf-8", "replace")
    assert result.returncode == 0, out + result.stderr.decode("utf-8", "replace")
    return dict(line.split(": ", 1) for line in out.splitlines())


def test_each_throw_is_caught_and_read_as_the_librarys(win64):
    ours, library = caught(win64, "throws_probe"), caught(win64, "throws_probe_library")
    assert list(library) == CASES
    assert not [name for name, how in library.items() if how in ("nothing", "other")], library
    assert ours == library
    assert library["substr"] == ("exception: basic_string::substr: __pos (which is 5) > "
                                 "this->size() (which is 3)")
    assert library["allocate"] == "bad_alloc: std::bad_alloc"


def test_executable_has_no_reference_counted_string():
    data = (winehost.BUILD / "Tarvik.exe").read_bytes()
    assert b"basic_string::_S_create" not in data, "the old ABI's string"
    assert b"random_device" not in data, "std::random_device, which that string brings"
