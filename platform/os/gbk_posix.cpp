// GBK through iconv. "CP936" is the code page Windows uses (0x80 is the euro sign there).
#include "platform/os/gbk.h"

#include <cerrno>

#include <iconv.h>

namespace qm::os {
namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : handle_(::iconv_open(to, from)) {}
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() {
        if (valid()) ::iconv_close(handle_);
    }
    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // The whole input converted, or nullopt at the first byte sequence that cannot be converted.
    std::optional<std::string> convert(std::string_view input) {
        if (!valid()) return std::nullopt;
        std::string output;
        char* in = const_cast<char*>(input.data());  // iconv takes char** but does not write
        std::size_t inLeft = input.size();
        char buffer[4096];
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = ::iconv(handle_, &in, &inLeft, &out, &outLeft);
            output.append(buffer, sizeof buffer - outLeft);
            if (result == static_cast<std::size_t>(-1) && errno != E2BIG) return std::nullopt;
            // iconv counts characters it replaced by its own choice; a strict conversion has none.
            if (result != static_cast<std::size_t>(-1) && result != 0) return std::nullopt;
        }
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        if (::iconv(handle_, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
        output.append(buffer, sizeof buffer - outLeft);
        return output;
    }

private:
    iconv_t handle_;
};

}  // namespace

std::optional<std::string> utf8ToGbk(std::string_view utf8) {
    if (!isValidUtf8(utf8)) return std::nullopt;
    return Converter("CP936", "UTF-8").convert(utf8);
}

std::optional<std::string> gbkToUtf8(std::string_view gbk) {
    auto utf8 = Converter("UTF-8", "CP936").convert(gbk);
    if (utf8 && !isValidUtf8(*utf8)) return std::nullopt;
    return utf8;
}

std::optional<std::string> utf8ToBatchText(std::string_view utf8) { return utf8ToGbk(utf8); }

}  // namespace qm::os
