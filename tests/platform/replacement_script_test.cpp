// The replacement script's batch text as the GBK bytes written to disk.
#include <gtest/gtest.h>

#include "platform/os/gbk.h"
#include "update/replacement_script.h"

namespace qm {
namespace {

TEST(ReplacementScriptBytes, BatchFileIsGbkWithCrLfAndNoBreakAfterTheLastLine) {
    struct Row {
        std::string directory, name;
        std::string directoryInGbk, nameInGbk;
    };
    const Row rows[] = {
        {"C:\\Quillmere", "quillmere.exe", "C:\\Quillmere", "quillmere.exe"},
        {"D:\\软件", "客户端.exe", "D:\\\xC8\xED\xBC\xFE", "\xBF\xCD\xBB\xA7\xB6\xCB.exe"},
        {"C:\\Program Files (x86)\\Q", "my client.exe", "C:\\Program Files (x86)\\Q", "my client.exe"},
    };
    for (const Row& row : rows) {
        const auto text = windowsReplacementScript(row.directory, row.name, true);
        ASSERT_TRUE(text);
        const auto bytes = os::utf8ToGbk(*text);
        ASSERT_TRUE(bytes) << row.name;
        EXPECT_EQ(*bytes, "@echo off\r\ncd /d \"" + row.directoryInGbk + "\" || Exit\r\nTaskkill /f /im \"" +
                              row.nameInGbk + "\"\r\nDel \"" + row.nameInGbk +
                              "\"\r\nDel setup.exe\r\nren VELDKAP.exe.tmp setup.exe\r\nstart setup.exe\r\nDel %0\r\nExit");
    }
    // A name or a directory GBK cannot hold never reaches a script: the conversion refuses it.
    for (const auto& [directory, name] : {std::pair{"C:\\Q", "한글.exe"}, std::pair{"C:\\한글", "q.exe"}}) {
        const auto text = windowsReplacementScript(directory, name, true);
        ASSERT_TRUE(text);
        EXPECT_FALSE(os::utf8ToGbk(*text)) << directory << " " << name;
    }
}

}  // namespace
}  // namespace qm
