// GBK as Windows code page 936, and the console's own code page, through the system's conversion tables.
#include "platform/os/gbk.h"

#include "platform/os/win32_support.h"

namespace qm::os {
namespace {

constexpr UINT kGbkCodePage = 936;

// The bytes as UTF-16, or nullopt when they are not valid in the code page.
std::optional<std::wstring> toWide(UINT codePage, std::string_view bytes) {
    if (bytes.empty()) return std::wstring();
    const int size = static_cast<int>(bytes.size());
    const int length = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length) != length)
        return std::nullopt;
    return wide;
}

// The text in the code page, or nullopt when a character has no code of its own there.
std::optional<std::string> utf8ToCodePage(UINT codePage, std::string_view utf8) {
    if (!isValidUtf8(utf8)) return std::nullopt;
    if (codePage == CP_UTF8) return std::string(utf8);
    const auto wide = toWide(CP_UTF8, utf8);
    if (!wide) return std::nullopt;
    if (wide->empty()) return std::string();
    const int size = static_cast<int>(wide->size());
    BOOL usedDefault = FALSE;
    // WC_NO_BEST_FIT_CHARS: a character without its own code is refused, not approximated.
    const int length = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide->data(), size, nullptr, 0,
                                             nullptr, &usedDefault);
    if (length <= 0 || usedDefault) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide->data(), size, bytes.data(), length, nullptr,
                              &usedDefault) != length ||
        usedDefault)
        return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<std::string> utf8ToGbk(std::string_view utf8) { return utf8ToCodePage(kGbkCodePage, utf8); }

std::optional<std::string> utf8ToBatchText(std::string_view utf8) {
    // A hidden command interpreter gets a new console, whose code page is the system's OEM code page.
    return utf8ToCodePage(::GetOEMCP(), utf8);
}

std::optional<std::string> gbkToUtf8(std::string_view gbk) {
    const auto wide = toWide(kGbkCodePage, gbk);
    if (!wide) return std::nullopt;
    return win32::toUtf8(wide->data(), wide->size());  // code page 936 decodes to whole characters only
}

}  // namespace qm::os
