// The replacement script's batch text as the GBK bytes written to disk.
#include <gtest/gtest.h>

#include "platform/os/gbk.h"
#include "update/replacement_script.h"

namespace qm {
namespace {

TEST(ReplacementScriptBytes, BatchFileIsGbkWithCrLfAndNoBreakAfterTheLastLine) {
    struct Row {
        std::string name;
        std::string nameInGbk;
    };
    const Row rows[] = {
        {"quillmere.exe", "quillmere.exe"},
        {"客户端.exe", "\xBF\xCD\xBB\xA7\xB6\xCB.exe"},
        {"my client.exe", "my client.exe"},
    };
    for (const Row& row : rows) {
        const auto text = windowsReplacementScript(row.name);
        ASSERT_TRUE(text);
        const auto bytes = os::utf8ToGbk(*text);
        ASSERT_TRUE(bytes) << row.name;
        EXPECT_EQ(*bytes, "@echo off\r\nTaskkill /f /im \"" + row.nameInGbk + "\"\r\nDel \"" + row.nameInGbk +
                              "\"\r\nDel setup.exe\r\nren VELDKAP.exe.tmp setup.exe\r\nstart setup.exe\r\nDel %0\r\nExit");
    }
    // A name GBK cannot hold never reaches a script: the conversion refuses it.
    const auto hangul = windowsReplacementScript("한글.exe");
    ASSERT_TRUE(hangul);
    EXPECT_FALSE(os::utf8ToGbk(*hangul));
}

}  // namespace
}  // namespace qm
