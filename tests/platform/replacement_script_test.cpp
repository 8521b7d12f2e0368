// The replacement script's batch text as the GBK bytes written to disk.
#include <gtest/gtest.h>

#include "platform/os/gbk.h"
#include "update/replacement_script.h"

namespace qm {
namespace {

// Each script is built as UTF-8, converted with utf8ToGbk and compared with names spelled as raw
// GBK bytes, so a wrong code page or a lost quote shows up as a byte difference.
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
        const std::string quoted = "\"" + row.nameInGbk + "\"";
        // rfind from position 0 can match at the start alone, so a result of 0 means the script
        // begins with exactly these lines. The errorlevel check sits between cd and taskkill, so a
        // folder that cannot be entered ends the script before it kills or deletes.
        EXPECT_EQ(bytes->rfind("@echo off\r\ncd /d \"" + row.directoryInGbk + "\"\r\nif errorlevel 1 Exit\r\n\"%SystemRoot%\\System32\\taskkill.exe\" /f /im " + quoted + "\r\n", 0), 0u)
            << row.name;
        EXPECT_NE(bytes->find("\r\nDel " + quoted + "\r\nif not exist " + quoted + " goto install\r\n"),
                  std::string::npos) << row.name;
        EXPECT_TRUE(bytes->ends_with("\r\nDel %0\r\nExit")) << row.name;
        // A plain byte search works here because the second byte of a GBK character starts at
        // 0x40, so 0x0A cannot be half of one.
        for (std::size_t at = bytes->find('\n'); at != std::string::npos; at = bytes->find('\n', at + 1))
            EXPECT_EQ((*bytes)[at - 1], '\r') << row.name << " at " << at;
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
