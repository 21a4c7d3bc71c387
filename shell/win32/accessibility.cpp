#include "shell/win32/accessibility.h"

#include "shell/win32/text.h"

#include <oleacc.h>

#include <utility>

namespace tindrel::win32 {

namespace {

// The few calls of oleacc, ole32 and oleaut32 that we need, from the system folder.
struct Libraries {
    decltype(&CreateStdAccessibleObject) createStdAccessibleObject = nullptr;
    decltype(&LresultFromObject) lresultFromObject = nullptr;
    decltype(&CoInitializeEx) coInitializeEx = nullptr;
    decltype(&SysAllocStringLen) sysAllocStringLen = nullptr;

    bool Loaded() const
    {
        return createStdAccessibleObject && lresultFromObject && coInitializeEx &&
               sysAllocStringLen;
    }
};

HMODULE SystemLibrary(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length + 1 + lstrlenW(name) >= MAX_PATH)
        return nullptr;
    path[length] = L'\\';
    lstrcpyW(path + length + 1, name);
    return LoadLibraryW(path);
}

template <typename Fn>
Fn Lookup(HMODULE module, const char* name)
{
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)))
                  : nullptr;
}

// Loaded on the first request, on the thread of our windows, which then joins COM: the
// object we hand out is marshalled to the client's process, and its calls come back to
// this thread through the message loop.
const Libraries& Load()
{
    static const Libraries libraries = [] {
        Libraries l;
        HMODULE oleacc = SystemLibrary(L"oleacc.dll");
        HMODULE ole32 = SystemLibrary(L"ole32.dll");
        HMODULE oleaut32 = SystemLibrary(L"oleaut32.dll");
        l.createStdAccessibleObject =
            Lookup<decltype(l.createStdAccessibleObject)>(oleacc, "CreateStdAccessibleObject");
        l.lresultFromObject = Lookup<decltype(l.lresultFromObject)>(oleacc, "LresultFromObject");
        l.coInitializeEx = Lookup<decltype(l.coInitializeEx)>(ole32, "CoInitializeEx");
        l.sysAllocStringLen = Lookup<decltype(l.sysAllocStringLen)>(oleaut32, "SysAllocStringLen");
        if (l.coInitializeEx)
            l.coInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        return l;
    }();
    return libraries;
}

bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// The system's object for the window, with our role, name and description for the window
// itself; everything else (state, children, focus, location) is the system's. Its list of
// children and its window are handed out as interfaces of this object, so that every
// interface of it leads back to it, and through IAccessible to our names.
// A wrapper that passes every other call on, not annotations on the system's object
// (IAccPropServices): Wine's oleacc answers the annotation interface with E_NOTIMPL.
class Dressed final : public IAccessible, public IEnumVARIANT, public IOleWindow {
public:
    Dressed(IAccessible* standard, HWND hwnd, Accessible how, const Libraries& libraries)
        : standard_(standard), hwnd_(hwnd), how_(std::move(how)), libraries_(libraries)
    {
        standard_->QueryInterface(__uuidof(IEnumVARIANT), reinterpret_cast<void**>(&children_));
        standard_->QueryInterface(__uuidof(IOleWindow), reinterpret_cast<void**>(&window_));
    }
    Dressed(const Dressed&) = delete;
    Dressed& operator=(const Dressed&) = delete;

    // IUnknown. Only what this object answers itself: what the system's object offers
    // beyond that would lead to it, without our names.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(IDispatch)) ||
            IsEqualIID(riid, __uuidof(IAccessible)))
            *object = static_cast<IAccessible*>(this);
        else if (IsEqualIID(riid, __uuidof(IEnumVARIANT)) && children_)
            *object = static_cast<IEnumVARIANT*>(this);
        else if (IsEqualIID(riid, __uuidof(IOleWindow)) && window_)
            *object = static_cast<IOleWindow*>(this);
        else
            *object = nullptr;
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // IEnumVARIANT: the system's list of children.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* children, ULONG* fetched) override
    {
        return children_->Next(count, children, fetched);
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override { return children_->Skip(count); }
    HRESULT STDMETHODCALLTYPE Reset() override { return children_->Reset(); }
    // A copy of the list is the system's object once more, dressed as this one is.
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** copy) override
    {
        if (!copy)
            return E_POINTER;
        *copy = nullptr;
        IEnumVARIANT* list = nullptr;
        if (const HRESULT hr = children_->Clone(&list); FAILED(hr) || !list)
            return FAILED(hr) ? hr : E_FAIL;
        IAccessible* standard = nullptr;
        const HRESULT hr = list->QueryInterface(__uuidof(IAccessible),
                                                reinterpret_cast<void**>(&standard));
        list->Release();
        if (FAILED(hr))
            return hr;
        auto* dressed = new Dressed(standard, hwnd_, how_, libraries_);
        *copy = static_cast<IEnumVARIANT*>(dressed);
        return S_OK;
    }

    // IOleWindow: the window it stands for.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* hwnd) override { return window_->GetWindow(hwnd); }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enter) override
    {
        return window_->ContextSensitiveHelp(enter);
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        return standard_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override
    {
        return standard_->GetTypeInfo(index, lcid, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                            DISPID* ids) override
    {
        return standard_->GetIDsOfNames(riid, names, count, lcid, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argument) override
    {
        return standard_->Invoke(id, riid, lcid, flags, params, result, exception, argument);
    }

    // IAccessible: what we dress.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        if (IsSelf(child) && !how_.name.empty())
            return Text(how_.name, name);
        return standard_->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override
    {
        if (IsSelf(child) && how_.role != 0 && role) {
            role->vt = VT_I4;
            role->lVal = how_.role;
            return S_OK;
        }
        return standard_->get_accRole(child, role);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override
    {
        // Read when asked, so a clock's lines are the ones it shows now; nothing is
        // announced when they change.
        if (IsSelf(child) && how_.describedByTexts)
            return Text(TextsWithin(hwnd_), description);
        return standard_->get_accDescription(child, description);
    }

    // IAccessible: the system's.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override
    {
        return standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override
    {
        return standard_->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override
    {
        return standard_->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override
    {
        return standard_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        return standard_->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override
    {
        return standard_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override
    {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override
    {
        return standard_->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override
    {
        return standard_->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override
    {
        return standard_->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override
    {
        return standard_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override
    {
        return standard_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override
    {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override
    {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override
    {
        return standard_->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        return standard_->accDoDefaultAction(child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override
    {
        return standard_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override
    {
        return standard_->put_accValue(child, value);
    }

private:
    ~Dressed()
    {
        if (children_)
            children_->Release();
        if (window_)
            window_->Release();
        standard_->Release();
    }

    HRESULT Text(const std::wstring& text, BSTR* out) const
    {
        if (!out)
            return E_POINTER;
        *out = libraries_.sysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    LONG references_ = 1;
    IAccessible* standard_;
    IEnumVARIANT* children_ = nullptr;
    IOleWindow* window_ = nullptr;
    HWND hwnd_;
    Accessible how_;
    const Libraries& libraries_;
};

bool IsLabel(HWND hwnd)
{
    wchar_t cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    return lstrcmpiW(cls, L"Static") == 0;
}

void CollectTexts(HWND parent, std::wstring& out)
{
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsLabel(child)) {
            std::wstring text(static_cast<size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
            text.resize(static_cast<size_t>(
                GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
            if (!text.empty())
                out += (out.empty() ? L"" : L"\n") + text;
        }
        CollectTexts(child, out);
    }
}

} // namespace

Accessible AccessibleOf(const WindowDesc& window)
{
    // A dialog is read with its texts when it opens; its name stays its title.
    if (window.dialog)
        return {ROLE_SYSTEM_DIALOG, {}, true};
    return {};
}

Accessible AccessibleOf(const ControlDesc& control)
{
    if (control.kind != ControlKind::PictureBox)
        return {};
    // A box that shows a picture is that picture; one that holds labels groups them, and
    // its description reads them, so the focus on it tells what it shows.
    if (control.picture != Picture::None)
        return {ROLE_SYSTEM_GRAPHIC, Widen(control.accessibleName), false};
    return {ROLE_SYSTEM_GROUPING, Widen(control.accessibleName), true};
}

std::wstring TextsWithin(HWND hwnd)
{
    std::wstring texts;
    CollectTexts(hwnd, texts);
    return texts;
}

LRESULT AnswerGetObject(HWND hwnd, WPARAM wParam, LPARAM lParam, const Accessible& how)
{
    if (static_cast<LONG>(static_cast<DWORD>(lParam)) != OBJID_CLIENT ||
        (how.role == 0 && how.name.empty() && !how.describedByTexts))
        return 0;
    const Libraries& libraries = Load();
    if (!libraries.Loaded())
        return 0;
    IAccessible* standard = nullptr;
    if (FAILED(libraries.createStdAccessibleObject(hwnd, OBJID_CLIENT, __uuidof(IAccessible),
                                                   reinterpret_cast<void**>(&standard))) ||
        !standard)
        return 0;
    auto* dressed = new Dressed(standard, hwnd, how, libraries);
    const LRESULT answer = libraries.lresultFromObject(__uuidof(IAccessible), wParam,
                                                       static_cast<IAccessible*>(dressed));
    dressed->Release();
    // A failure is an HRESULT, below zero: the system's own object is better than none.
    return answer > 0 ? answer : 0;
}

} // namespace tindrel::win32
