// GetOpenFileNameA over the program's OPENFILENAME record.
#include "platform/win32/win32.hpp"

#include <commdlg.h>

#include <algorithm>
#include <vector>

namespace tarvik::win32 {
namespace {

// A text the dialog may write into: exactly `size` bytes, as the record promises.
class Buffer {
public:
    // Text longer than `size` is cut, shorter text is followed by NULs: "a.txt" with size 8 gives
    // five characters and three NULs. An absent text allocates nothing, whatever the size.
    Buffer(const std::optional<std::string>& text, uint32_t size) : set_(text.has_value()) {
        if (!set_) return;
        bytes_.assign(size, '\0');
        text->copy(bytes_.data(), std::min<size_t>(text->size(), size));
    }
    char* get() { return set_ ? bytes_.data() : nullptr; }
    // Returns the whole buffer, NULs included: a multiple selection separates its names with NULs,
    // and stopping at the first would lose the rest.
    std::optional<std::string> text() const {
        if (!set_) return std::nullopt;
        return std::string(bytes_.data(), bytes_.size());
    }

private:
    bool set_;
    std::vector<char> bytes_;
};

// For texts the dialog only reads. The pointer belongs to the record's own string, so that field
// must not be assigned while the dialog runs.
const char* pointer(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

using DialogCall = BOOL(WINAPI*)(LPOPENFILENAMEA);

// The record's sizes are those of the 32-bit layout (76 for the form without the
// Windows 2000 fields, 88 with them); a 64-bit build passes its own layout's size
// for the same form.
DWORD structSize(uint32_t recordSize) {
    // 76 and 88 become the sizes of this build's layout, in a 64-bit build 152 for 88; another
    // size goes to the dialog unchanged.
    if (recordSize == 76) return OPENFILENAME_SIZE_VERSION_400A;
    if (recordSize == 88) return sizeof(OPENFILENAMEA);
    return recordSize;
}

// Runs either dialog: the record is copied into the native structure, the call made, and the
// fields the dialog may change copied back. The result is the call's own BOOL, so 0 stands for a
// cancelled dialog as well as for an error.
int32_t run(OpenFileNameRecord& record, DialogCall call) {
    Buffer file(record.lpstrFile, record.nMaxFile);
    Buffer fileTitle(record.lpstrFileTitle, record.nMaxFileTitle);
    Buffer customFilter(record.lpstrCustomFilter, record.nMaxCustFilter);

    // Zeroed first, so the fields not set below, such as the hook and the template name, stay
    // null.
    OPENFILENAMEA ofn{};
    ofn.lStructSize = structSize(record.lStructSize);
    ofn.hwndOwner = reinterpret_cast<HWND>(record.hwndOwner);
    ofn.hInstance = reinterpret_cast<HINSTANCE>(record.hInstance);
    ofn.lpstrFilter = pointer(record.lpstrFilter);
    ofn.lpstrCustomFilter = customFilter.get();
    ofn.nMaxCustFilter = record.nMaxCustFilter;
    ofn.nFilterIndex = record.nFilterIndex;
    ofn.lpstrFile = file.get();
    ofn.nMaxFile = record.nMaxFile;
    ofn.lpstrFileTitle = fileTitle.get();
    ofn.nMaxFileTitle = record.nMaxFileTitle;
    ofn.lpstrInitialDir = pointer(record.lpstrInitialDir);
    ofn.lpstrTitle = pointer(record.lpstrTitle);
    ofn.Flags = record.Flags;
    ofn.nFileOffset = record.nFileOffset;
    ofn.nFileExtension = record.nFileExtension;
    ofn.lpstrDefExt = pointer(record.lpstrDefExt);
    ofn.lCustData = record.lCustData;

    startCom();  // the Explorer-style dialog hosts the shell's namespace
    BOOL result = call(&ofn);

    // Copied back after a failure too: when the file buffer is too small, the dialog leaves the
    // size it needs in the first two bytes of lpstrFile.
    record.hwndOwner = reinterpret_cast<uintptr_t>(ofn.hwndOwner);
    record.hInstance = reinterpret_cast<uintptr_t>(ofn.hInstance);
    record.nMaxCustFilter = ofn.nMaxCustFilter;
    record.nFilterIndex = ofn.nFilterIndex;
    record.nMaxFile = ofn.nMaxFile;
    record.nMaxFileTitle = ofn.nMaxFileTitle;
    record.Flags = ofn.Flags;
    record.nFileOffset = ofn.nFileOffset;
    record.nFileExtension = ofn.nFileExtension;
    record.lCustData = ofn.lCustData;
    record.lpstrFile = file.text();
    record.lpstrFileTitle = fileTitle.text();
    record.lpstrCustomFilter = customFilter.text();
    return result;
}

class Win32Dialogs : public CommonDialogs {
public:
    int32_t getOpenFileName(OpenFileNameRecord& record) override {
        static const auto entry = lateEntry<DialogCall>(L"comdlg32.dll", "GetOpenFileNameA");
        return run(record, entry);
    }
    uintptr_t moduleInstance() override {
        return reinterpret_cast<uintptr_t>(::GetModuleHandleW(nullptr));
    }
};

}  // namespace

std::unique_ptr<CommonDialogs> makeCommonDialogs() { return std::make_unique<Win32Dialogs>(); }

}  // namespace tarvik::win32
