"""The file dialogs with the real common dialog of Wine, driven by dialog_driver.exe."""

import subprocess
import time


def parse_blocks(text):
    """dialogs_tool's output: one dict per dialog."""
    blocks, current = [], {}
    for line in text.splitlines():
        key, _, value = line.partition("=")
        if key == "index_in" and current:
            blocks.append(current)
            current = {}
        current[key] = value
    if current:
        blocks.append(current)
    return blocks


class Tool:
    """dialogs_tool.exe running in the background until its dialogs are answered."""

    def __init__(self, p, *args):
        self.out_path = p.path / f"tool-{time.monotonic_ns()}.txt"
        self.out = open(self.out_path, "wb")
        self.proc = subprocess.Popen(["wine", p.tool("dialogs_tool"), *args], env=p.env,
                                     stdout=self.out, stderr=subprocess.DEVNULL)

    def finish(self):
        code = self.proc.wait(timeout=60)
        self.out.close()
        text = self.out_path.read_text("utf-8")
        assert code == 0, text
        return parse_blocks(text)


def test_ok_gives_the_whole_buffer_cancel_one_blank_and_the_filter_index_is_kept(win64):
    pics = win64.host_path(r"C:\pics")
    pics.mkdir(parents=True)
    (pics / "a.jpg").write_bytes(b"\xff\xd8")
    tool = Tool(win64, "open", "2", "--two-filters")

    first = win64.dialog("--filter", "2", "--type", r"C:\pics\a.jpg", "--ok")
    assert first["title"] == "选择图片文件"
    assert first["closed"] == "1"
    second = win64.dialog("--cancel")
    # The second dialog opens on the file type the first one was left with.
    assert second["filter"] == "2"
    assert second["closed"] == "1"

    ok, cancelled = tool.finish()
    assert ok["index_in"] == "0"
    assert ok["cancel"] == "0"
    assert ok["path"] == r"C:\pics\a.jpg"
    assert ok["nul"] == "13"
    assert ok["length"] == "254"
    assert ok["index_out"] == "2"
    assert cancelled["index_in"] == "2"
    assert cancelled["cancel"] == "1"
    assert cancelled["path"] == " "
    assert cancelled["length"] == "1"


def test_double_byte_names_shorten_the_answer_and_a_path_too_long_is_a_cancel(win64):
    folder = win64.host_path(r"C:\图片")
    folder.mkdir(parents=True)
    (folder / "标志.jpg").write_bytes(b"\xff\xd8")
    tool = Tool(win64, "open", "2")
    win64.dialog("--type", r"C:\图片\标志.jpg", "--ok")
    # 256 bytes: more than the 254 that a buffer of 255 leaves for a path.
    long_path = "C:\\" + "d" * 130 + "\\" + "e" * 118 + ".jpg"
    assert len(long_path) == 256
    win64.host_path("C:\\" + "d" * 130).mkdir()
    long_answer = win64.dialog("--type", long_path, "--ok")
    dbcs, too_long = tool.finish()

    assert dbcs["path"] == r"C:\图片\标志.jpg"
    # Four double-byte characters: 254 bytes come back as 250 characters.
    assert dbcs["length"] == "250"
    assert dbcs["nul"] == "12"
    assert long_answer["closed"] == "1"
    assert too_long["cancel"] == "1"
    assert too_long["path"] == " "


def test_save_keeps_the_record_of_the_last_open(win64):
    tool = Tool(win64, "save", "--two-filters")
    win64.dialog("--filter", "2", "--cancel")
    saved = win64.dialog("--type", r"C:\out.bmp", "--ok")
    assert saved["title"] == "另存为"
    assert saved["filter"] == "2"
    opened, save = tool.finish()
    assert opened["cancel"] == "1"
    assert save["cancel"] == "0"
    assert save["path"] == r"C:\out.bmp"
    assert save["length"] == "254"
