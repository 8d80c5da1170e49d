#include "ui/dialogs.hpp"

namespace tarvik {

OpenFileNameRecord OFN_Record;

namespace {

constexpr uint32_t kRecordSize = 76;  // OPENFILENAME_SIZE_VERSION_400

// An absent text stays absent, which is not the same as an empty one.
std::optional<std::string> toAnsi(const AnsiCodec& ansi, const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return ansi.toAnsi(*text);
}

// A buffer the dialog writes into: its text plus the terminating NUL.
std::optional<std::string> toAnsiBuffer(const AnsiCodec& ansi,
                                        const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return ansi.toAnsi(*text) + '\0';
}

// Back over the buffer's whole length, less the terminator that toAnsiBuffer added.
std::optional<std::string> fromAnsiBuffer(const AnsiCodec& ansi,
                                          const std::optional<std::string>& bytes) {
    if (!bytes) return std::nullopt;
    std::string_view view(*bytes);
    // Only the last byte goes; NULs inside the buffer stay, and callers use the first one to find
    // the end of the path. The check is needed because shortening an empty view is undefined.
    if (!view.empty()) view.remove_suffix(1);
    return ansi.fromAnsi(view);
}

// Converts the record, runs the dialog and copies everything it left back.
int32_t runDialog(const AnsiCodec& ansi, OpenFileNameRecord& record,
                  int32_t (CommonDialogs::*dialog)(OpenFileNameRecord&), CommonDialogs& dialogs) {
    // Working on a copy leaves the record as it was if a conversion or the dialog throws.
    OpenFileNameRecord copy = record;
    // Filter parts are separated by single NULs and the list ends with two, so "A", NUL, "*.a"
    // gets both appended here.
    if (record.lpstrFilter) copy.lpstrFilter = ansi.toAnsi(*record.lpstrFilter) + '\0' + '\0';
    copy.lpstrCustomFilter = toAnsiBuffer(ansi, record.lpstrCustomFilter);
    copy.lpstrFile = toAnsiBuffer(ansi, record.lpstrFile);
    copy.lpstrFileTitle = toAnsiBuffer(ansi, record.lpstrFileTitle);
    copy.lpstrInitialDir = toAnsi(ansi, record.lpstrInitialDir);
    copy.lpstrTitle = toAnsi(ansi, record.lpstrTitle);
    copy.lpstrDefExt = toAnsi(ansi, record.lpstrDefExt);

    int32_t result = (dialogs.*dialog)(copy);

    // The input-only texts keep their program form; the rest is what the dialog left.
    OpenFileNameRecord back = copy;
    // Taking the original back also keeps the two added NULs out of the record.
    back.lpstrFilter = record.lpstrFilter;
    back.lpstrInitialDir = record.lpstrInitialDir;
    back.lpstrTitle = record.lpstrTitle;
    back.lpstrDefExt = record.lpstrDefExt;
    back.lpstrCustomFilter = fromAnsiBuffer(ansi, copy.lpstrCustomFilter);
    back.lpstrFile = fromAnsiBuffer(ansi, copy.lpstrFile);
    back.lpstrFileTitle = fromAnsiBuffer(ansi, copy.lpstrFileTitle);
    record = std::move(back);
    return result;
}

}  // namespace

std::string Open_FILE(const AnsiCodec& ansi, CommonDialogs& dialogs, uintptr_t owner,
                      const std::string& title, const std::string& filter, uint32_t flags,
                      int32_t size) {
    // A buffer of no bytes cannot even hold its terminator.
    if (size < 1) throw Failure(5, "无效的过程调用或参数");
    OpenFileNameRecord& r = OFN_Record;
    r.lStructSize = kRecordSize;
    r.hwndOwner = owner;
    r.hInstance = dialogs.moduleInstance();
    // With a size of 255 this is 254 blanks, and the NUL added in runDialog makes up the 255 bytes
    // that nMaxFile promises the dialog.
    r.lpstrFile = std::string(static_cast<size_t>(size - 1), ' ');
    r.lpstrFileTitle = std::string(static_cast<size_t>(size - 1), ' ');
    r.nMaxFile = static_cast<uint32_t>(size);
    r.nMaxFileTitle = static_cast<uint32_t>(size);
    r.lpstrTitle = title;
    r.lpstrFilter = filter;
    r.Flags = flags;
    if (runDialog(ansi, r, &CommonDialogs::getOpenFileName, dialogs) != 0) return *r.lpstrFile;
    return " ";
}

std::string Open_FILE(Session& os, uintptr_t owner, const std::string& title,
                      const std::string& filter, uint32_t flags, int32_t size) {
    return Open_FILE(os.ansi, os.dialogs, owner, title, filter, flags, size);
}

}  // namespace tarvik
