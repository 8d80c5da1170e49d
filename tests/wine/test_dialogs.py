"""The file dialogs with the real common dialog of Wine, driven by dialog_driver.exe."""

import winehost


class Dialogs:
    """The driver showing the program's dialogs until they are answered."""

    def __init__(self, p, *steps, program="Tarvik"):
        self.driving = p.start_drive(*steps, driver=winehost.driver_of(program))

    def finish(self):
        out, code = self.driving.finish(timeout=60)
        assert code == 0 and out.finished, out
        assert not [o for o in out if "failure" in o], out
        return [o for o in out if o["step"] == "Open_FILE"]


def test_ok_gives_the_whole_buffer_cancel_one_blank_and_the_filter_index_is_kept(win64, program):
    """Both builds: the record's 32-bit sizes reach the 64-bit dialog as its own layout's."""
    pics = win64.host_path(r"C:\pics")
    pics.mkdir(parents=True)
    (pics / "a.jpg").write_bytes(b"\xff\xd8")
    tool = Dialogs(win64, "Open_FILE", 2, "Open_FILE", 2, program=program)

    first = win64.dialog("--filter", "2", "--type", r"C:\pics\a.jpg", "--ok")
    assert first["title"] == "选择图片文件"
    assert first["closed"] == "1"
    second = win64.dialog("--cancel")
    # The second dialog opens on the file type the first one was left with.
    assert second["filter"] == "2"
    assert second["closed"] == "1"

    ok, cancelled = tool.finish()
    assert ok["index_in"] == 0
    assert ok["cancel"] is False
    assert ok["path"] == r"C:\pics\a.jpg"
    assert ok["nul"] == 13
    assert ok["length"] == 254
    assert ok["index_out"] == 2
    assert cancelled["index_in"] == 2
    assert cancelled["cancel"] is True
    assert cancelled["path"] == " "
    assert cancelled["length"] == 1


def test_double_byte_names_shorten_the_answer_and_a_path_too_long_is_a_cancel(win64):
    folder = win64.host_path(r"C:\图片")
    folder.mkdir(parents=True)
    (folder / "标志.jpg").write_bytes(b"\xff\xd8")
    tool = Dialogs(win64, "Open_FILE", 1, "Open_FILE", 1)
    win64.dialog("--type", r"C:\图片\标志.jpg", "--ok")
    # 256 bytes: more than the 254 that a buffer of 255 leaves for a path.
    long_path = "C:\\" + "d" * 130 + "\\" + "e" * 118 + ".jpg"
    assert len(long_path) == 256
    win64.host_path("C:\\" + "d" * 130).mkdir()
    long_answer = win64.dialog("--type", long_path, "--ok")
    dbcs, too_long = tool.finish()

    assert dbcs["path"] == r"C:\图片\标志.jpg"
    # Four double-byte characters: 254 bytes come back as 250 characters.
    assert dbcs["length"] == 250
    assert dbcs["nul"] == 12
    assert long_answer["closed"] == "1"
    assert too_long["cancel"] is True
    assert too_long["path"] == " "
