// What a screen reader is told about the window's children. Each answers
// WM_GETOBJECT with the system's own accessible object for it, wrapped so that a
// label is static text, the logo box a picture, a list, check box or button what it
// is, and an input is named by the label the model gives it. Windows' proxies find
// all this themselves; Wine's give static controls, lists and buttons the client
// role and name a list by its entry, so the answer is ours on both.
// oleacc is loaded on the first such question, never at the start.
#include "ui/win32/window.hpp"

#include <oleacc.h>

#include <atomic>

namespace tarvik::win32 {

namespace {

struct Oleacc {
    decltype(&::CreateStdAccessibleObject) create;
    decltype(&::LresultFromObject) result;
};
const Oleacc& oleacc() {
    static const Oleacc entries{
        lateEntry<decltype(&::CreateStdAccessibleObject)>(L"oleacc.dll", "CreateStdAccessibleObject"),
        lateEntry<decltype(&::LresultFromObject)>(L"oleacc.dll", "LresultFromObject")};
    return entries;
}

// A label's text as a name: an access key's "&" is no part of it, "&&" is one "&".
std::wstring withoutAccessMark(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

bool isSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// The system's object, with the role and the name replaced for the window itself
// (its children, such as a list's button, keep what the system says).
class Wrapped final : public IAccessible {
public:
    Wrapped(IAccessible* inner, long role, std::wstring name) : inner_(inner), role_(role), name_(std::move(name)) {}

    // IUnknown: the other interfaces the system's object has (IOleWindow,
    // IEnumVARIANT, ...) are its own.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        return inner_->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --count_;
        if (left == 0) {
            inner_->Release();
            delete this;
        }
        return left;
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return inner_->GetTypeInfoCount(n); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override {
        return inner_->GetTypeInfo(i, l, t);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override {
        return inner_->GetIDsOfNames(r, n, c, l, d);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e,
                                     UINT* a) override {
        return inner_->Invoke(d, r, l, f, p, v, e, a);
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** p) override { return inner_->get_accParent(p); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* n) override { return inner_->get_accChildCount(n); }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT c, IDispatch** d) override { return inner_->get_accChild(c, d); }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!isSelf(child) || name_.empty()) return inner_->get_accName(child, name);
        if (!name) return E_POINTER;
        *name = ::SysAllocString(name_.c_str());
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT c, BSTR* v) override { return inner_->get_accValue(c, v); }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT c, BSTR* d) override {
        return inner_->get_accDescription(c, d);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!isSelf(child) || role_ == 0) return inner_->get_accRole(child, role);
        if (!role) return E_POINTER;
        role->vt = VT_I4;
        role->lVal = role_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT c, VARIANT* s) override { return inner_->get_accState(c, s); }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT c, BSTR* h) override { return inner_->get_accHelp(c, h); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* f, VARIANT c, long* t) override {
        return inner_->get_accHelpTopic(f, c, t);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT c, BSTR* k) override {
        return inner_->get_accKeyboardShortcut(c, k);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* f) override { return inner_->get_accFocus(f); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* s) override { return inner_->get_accSelection(s); }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT c, BSTR* a) override {
        return inner_->get_accDefaultAction(c, a);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long f, VARIANT c) override { return inner_->accSelect(f, c); }
    HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h, VARIANT c) override {
        return inner_->accLocation(x, y, w, h, c);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long d, VARIANT s, VARIANT* e) override {
        return inner_->accNavigate(d, s, e);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* c) override { return inner_->accHitTest(x, y, c); }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT c) override { return inner_->accDoDefaultAction(c); }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT c, BSTR n) override { return inner_->put_accName(c, n); }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT c, BSTR v) override { return inner_->put_accValue(c, v); }

private:
    ~Wrapped() = default;
    IAccessible* inner_;
    long role_;
    std::wstring name_;
    std::atomic<ULONG> count_{1};
};

}  // namespace

LRESULT MainWindow::accessibleObject(const Slot& s, WPARAM wParam) {
    long role = 0;
    std::wstring name;
    switch (s.kind) {
    case Kind::Label: role = ROLE_SYSTEM_STATICTEXT; break;
    case Kind::Picture: role = ROLE_SYSTEM_GRAPHIC; break;
    case Kind::List: role = ROLE_SYSTEM_COMBOBOX; break;
    case Kind::Check: role = ROLE_SYSTEM_CHECKBUTTON; break;
    case Kind::Button: role = ROLE_SYSTEM_PUSHBUTTON; break;
    default: break;  // a text box is one to both systems
    }
    // A label keeps the name the system gives it, its text; an input takes the text
    // of the label that heads it.
    if (const Label* label = s.input() ? model_.labelOf(*s.control) : nullptr)
        for (const auto& other : slots_)
            if (other->control == label && other->hwnd) name = withoutAccessMark(windowText(other->hwnd));
    IAccessible* inner = nullptr;
    if (FAILED(oleacc().create(s.hwnd, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&inner))) ||
        !inner)
        return 0;
    auto* wrapped = new Wrapped(inner, role, std::move(name));
    LRESULT result = oleacc().result(__uuidof(IAccessible), wParam, wrapped);
    wrapped->Release();  // LresultFromObject holds its own reference
    return result;
}

}  // namespace tarvik::win32
