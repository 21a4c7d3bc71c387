/*
 * Converts text between UTF-8 and UTF-16 and makes menu texts, shortcut entries and error
 * messages. Widen and Narrow each call the system twice, first to measure the result and then to
 * fill a string of exactly that size. SystemMessage needs neither, as the system's text is already
 * UTF-16.
 */
#include "shell/win32/text.h"

namespace tindrel::win32 {

std::wstring Widen(std::string_view utf8)
{
    // The system call fails for a length of zero, so empty text returns before it, here and in
    // Narrow.
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view utf16)
{
    if (utf16.empty())
        return {};
    const int size = static_cast<int>(utf16.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring MenuItemText(std::string_view caption, std::string_view shortcut)
{
    std::wstring text = Widen(caption);
    if (!shortcut.empty())
        text += L'\t' + Widen(shortcut);
    return text;
}

std::optional<ACCEL> AcceleratorFor(std::string_view shortcut, WORD command)
{
    constexpr std::string_view ctrl = "Ctrl+";
    // Exactly one character may follow the prefix: "Ctrl+S" has 5 + 1 and passes, "Ctrl+F5" has 7
    // and gives nothing.
    if (shortcut.size() != ctrl.size() + 1 || !shortcut.starts_with(ctrl))
        return std::nullopt;
    const char key = shortcut.back();
    // Lower case is refused: the code of 's', 0x73, is the virtual key of F4.
    const bool letter = key >= 'A' && key <= 'Z';
    const bool digit = key >= '0' && key <= '9';
    if (!letter && !digit)
        return std::nullopt;
    // Virtual-key codes of letters and digits are their upper-case ASCII codes.
    return ACCEL{FCONTROL | FVIRTKEY, static_cast<WORD>(key), command};
}

std::wstring SystemMessage(DWORD error)
{
    // The system stores the address of a buffer it allocates here, hence the cast below; LocalFree
    // must release it.
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0,
                                   nullptr);
    std::wstring text;
    if (n != 0 && buffer != nullptr) {
        text.assign(buffer, n);
        LocalFree(buffer);
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
            text.pop_back();
    }
    // Covers both a failed lookup and a message of nothing but line breaks and spaces.
    if (text.empty())
        text = L"Error " + std::to_wstring(error) + L".";
    return text;
}

} // namespace tindrel::win32
