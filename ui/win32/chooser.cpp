/*
 * Asks the user to pick one installation in a modal dialog built in memory, without a dialog
 * resource. The template is assembled word by word, then Windows creates the controls from it and
 * calls the dialog procedure. The choice travels to that procedure as the creation parameter, and
 * the picked index travels back as the dialog's result, shifted by one so that zero can mean
 * cancelled.
 */
#include "ui/win32/chooser.hpp"

#include <windows.h>

#include <vector>

#include "platform/win32/win32.hpp"

namespace tarvik::win32 {

namespace {

constexpr WORD kListId = 100;
constexpr WORD kPromptId = 0xFFFF;  // a static's usual id, where readers of a dialog look for its text
constexpr WORD kButtonAtom = 0x0080, kStaticAtom = 0x0082, kListBoxAtom = 0x0083;

// A dialog template in memory: DLGTEMPLATE, then its items, each DWORD-aligned.
class Template {
public:
    // The item count goes into the header first, so it must equal the number of item() calls that
    // follow.
    Template(const std::wstring& title, short width, short height, int items) {
        DLGTEMPLATE head{};
        head.style = DS_SETFONT | DS_MODALFRAME | DS_CENTER | DS_SETFOREGROUND | WS_POPUP | WS_CAPTION |
                     WS_SYSMENU;
        head.cdit = static_cast<WORD>(items);
        head.cx = width;
        head.cy = height;
        raw(&head, sizeof head);
        word(0);  // no menu
        word(0);  // the dialog class
        text(title);
        // DS_SETFONT makes Windows expect a point size and then a face name here, directly after
        // the title.
        word(9);
        text(L"MS Shell Dlg");
    }

    void item(DWORD style, short x, short y, short width, short height, WORD id, WORD atom,
              const std::wstring& title) {
        align();
        DLGITEMTEMPLATE head{};
        head.style = style | WS_CHILD | WS_VISIBLE;
        head.x = x;
        head.y = y;
        head.cx = width;
        head.cy = height;
        head.id = id;
        raw(&head, sizeof head);
        // This marker says that the next word is a predefined class atom, not the start of a class
        // name.
        word(0xFFFF);
        word(atom);
        text(title);
        word(0);  // no creation data
    }

    // Points into the vector, so take it after the last item: further growth may move the words.
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    // Takes whole words only: either header is 18 bytes and becomes 9 words.
    void raw(const void* data, size_t bytes) {
        const auto* w = static_cast<const WORD*>(data);
        words_.insert(words_.end(), w, w + bytes / sizeof(WORD));
    }
    void word(WORD w) { words_.push_back(w); }
    // An empty string still writes its terminating zero, which keeps the fields after it in place.
    void text(const std::wstring& s) {
        words_.insert(words_.end(), s.begin(), s.end());
        word(0);
    }
    void align() {
        if (words_.size() % 2) word(0);
    }

    std::vector<WORD> words_;  // WORD-sized and starting DWORD-aligned, as the template must
};

INT_PTR CALLBACK chooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const auto& choice = *reinterpret_cast<const InstallationChoice*>(lParam);
        HWND list = ::GetDlgItem(dialog, kListId);
        // The list box has no sort style, so a row's index is also its index in entries.
        for (const std::string& entry : choice.entries)
            ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(entry).c_str()));
        ::SendMessageW(list, LB_SETCURSEL, choice.selected, 0);
        ::SetFocus(list);
        return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
        WORD id = LOWORD(wParam);
        if (id == IDOK || (id == kListId && HIWORD(wParam) == LBN_DBLCLK)) {
            LRESULT index = ::SendDlgItemMessageW(dialog, kListId, LB_GETCURSEL, 0, 0);
            // Row 0 ends the dialog with 1, keeping 0 for cancel. With no row selected the dialog
            // stays open.
            if (index != LB_ERR) ::EndDialog(dialog, index + 1);
            return TRUE;
        }
        // Esc and the title bar's close button also arrive as this command.
        if (id == IDCANCEL) {
            ::EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

}  // namespace

std::optional<size_t> askInstallation(const InstallationChoice& choice) {
    registerCommonControls();
    // Wide enough for a description such as "E:\Windows — Windows 11 Pro for Workstations 64bit [10.0.26100]".
    Template t(widen(choice.title), 300, 120, 4);
    t.item(SS_LEFT, 7, 7, 286, 18, kPromptId, kStaticAtom, widen(choice.prompt));
    t.item(LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 27, 286, 66,
           kListId, kListBoxAtom, L"");
    t.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 186, 99, 50, 14, IDOK, kButtonAtom, widen(choice.ok));
    t.item(BS_PUSHBUTTON | WS_TABSTOP, 243, 99, 50, 14, IDCANCEL, kButtonAtom, widen(choice.cancel));
    INT_PTR result = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), t.get(), nullptr, &chooserProc,
                                               reinterpret_cast<LPARAM>(&choice));
    // Tested before the subtraction, and before another call can change the last error.
    if (result == -1) throw lastErrorFailure();
    if (result == 0) return std::nullopt;
    return static_cast<size_t>(result - 1);
}

}  // namespace tarvik::win32
