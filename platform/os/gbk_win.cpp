// GBK as Windows code page 936, through the system's own conversion tables.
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

}  // namespace

std::optional<std::string> utf8ToGbk(std::string_view utf8) {
    if (!isValidUtf8(utf8)) return std::nullopt;
    const auto wide = toWide(CP_UTF8, utf8);
    if (!wide) return std::nullopt;
    if (wide->empty()) return std::string();
    const int size = static_cast<int>(wide->size());
    BOOL usedDefault = FALSE;
    // WC_NO_BEST_FIT_CHARS: a character without its own GBK code is refused, not approximated.
    const int length = ::WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide->data(), size, nullptr, 0,
                                             nullptr, &usedDefault);
    if (length <= 0 || usedDefault) return std::nullopt;
    std::string gbk(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide->data(), size, gbk.data(), length, nullptr,
                          &usedDefault);
    if (usedDefault) return std::nullopt;
    return gbk;
}

std::optional<std::string> gbkToUtf8(std::string_view gbk) {
    const auto wide = toWide(kGbkCodePage, gbk);
    if (!wide) return std::nullopt;
    return win32::toUtf8(wide->data(), wide->size());  // code page 936 decodes to whole characters only
}

}  // namespace qm::os
