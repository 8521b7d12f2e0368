// GBK conversion and INI reading, with real files in every encoding the update information may come in.
#include "platform/os/gbk.h"
#include "platform/os/ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using namespace qm::os;

namespace {

// "网络连接" and "当前版本" as Windows code page 936 writes them.
const std::string kGbkNetwork = "\xCD\xF8\xC2\xE7\xC1\xAC\xBD\xD3";
const std::string kGbkVersion = "\xB5\xB1\xC7\xB0\xB0\xE6\xB1\xBE";

}  // namespace

TEST(Gbk, ConvertsChineseBothWays) {
    EXPECT_EQ(utf8ToGbk("网络连接"), kGbkNetwork);
    EXPECT_EQ(utf8ToGbk("当前版本"), kGbkVersion);
    EXPECT_EQ(utf8ToGbk("Taskkill /f /im 客户端.exe\r\n"), "Taskkill /f /im \xBF\xCD\xBB\xA7\xB6\xCB.exe\r\n");
    EXPECT_EQ(gbkToUtf8(kGbkNetwork + "=" + kGbkVersion), "网络连接=当前版本");
    EXPECT_EQ(utf8ToGbk(""), "");
    EXPECT_EQ(gbkToUtf8(""), "");
    const std::string withNul("a\0b", 3);  // embedded NUL bytes pass through
    EXPECT_EQ(utf8ToGbk(withNul), withNul);
    const std::string text = "程序已经运行！网络有问题！请稍后再试 1.5";
    const auto gbk = utf8ToGbk(text);
    ASSERT_TRUE(gbk);
    EXPECT_EQ(gbkToUtf8(*gbk), text);
}

TEST(Gbk, RefusesTextItCannotConvert) {
    struct Case {
        const char* what;
        std::string input;
    };
    const Case notEncodable[] = {
        {"emoji", "版本 😀"},
        {"Hangul", "한국어"},
        {"lone continuation byte", "\x80"},
        {"overlong slash", "\xC0\xAF"},
        {"truncated sequence", "\xE4\xB8"},
        {"surrogate", "\xED\xA0\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"GBK bytes given as UTF-8", kGbkNetwork},
    };
    for (const auto& c : notEncodable) EXPECT_EQ(utf8ToGbk(c.input), std::nullopt) << c.what;

    const Case notGbk[] = {
        {"0xFF", "\xFF"},
        {"lead byte at the end", "ab\xD6"},
        {"lead byte with a control character", "\x81\x20"},
        {"lead byte with 0x7F", "\x81\x7F"},
    };
    for (const auto& c : notGbk) EXPECT_EQ(gbkToUtf8(c.input), std::nullopt) << c.what;
}

TEST(Utf8, ValidatesStrictly) {
    EXPECT_TRUE(isValidUtf8("ascii 中文 😀 \xF4\x8F\xBF\xBF"));
    EXPECT_FALSE(isValidUtf8("\xE0\x80\xAF"));      // overlong three-byte form
    EXPECT_FALSE(isValidUtf8("\xF0\x80\x80\xAF"));  // overlong four-byte form
    EXPECT_FALSE(isValidUtf8("\xF5\x80\x80\x80"));
    EXPECT_FALSE(isValidUtf8("\xE4\xB8\x41"));
}

class IniFile : public ::testing::Test {
protected:
    fs::path dir = qm::test::makeScratchDir("os-ini");
    std::string file = (dir / "up.ini").string();
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string read(std::string_view section, std::string_view key) {
        return readIniValue(file, section, key, "<default>");
    }
};

// The update information as the content site serves it: GBK, CR LF.
TEST_F(IniFile, ReadsTheGbkUpdateInformation) {
    write("[" + kGbkNetwork + "]\r\nInternet=1\r\n\r\n[" + kGbkVersion + "]\r\nVersion=1.6\r\n");
    EXPECT_EQ(read("网络连接", "Internet"), "1");
    EXPECT_EQ(read("当前版本", "Version"), "1.6");
    EXPECT_EQ(read("网络连接", "Version"), "<default>");  // a key of another section
    EXPECT_EQ(read("当前版本", "Internet"), "<default>");
}

TEST_F(IniFile, ReadsEveryEncodingAndLineEnd) {
    struct Case {
        const char* what;
        std::string content;
    };
    const Case cases[] = {
        {"GBK, LF", "[" + kGbkNetwork + "]\nInternet=1\n[" + kGbkVersion + "]\nVersion=1.5\n"},
        {"UTF-8 with BOM, CR LF", "\xEF\xBB\xBF[网络连接]\r\nInternet=1\r\n[当前版本]\r\nVersion=1.5\r\n"},
        {"UTF-8 without BOM, LF", "[网络连接]\nInternet=1\n[当前版本]\nVersion=1.5"},
        {"blanks and tabs around everything", "  [ 网络连接 ]  \r\n\t Internet \t=\t 1 \r\n[当前版本]\r\n Version = 1.5 \r\n"},
        {"other case", "[网络连接]\r\nINTERNET=1\r\n[当前版本]\r\nversion=1.5\r\n"},
        {"quoted values", "[网络连接]\nInternet=\"1\"\n[当前版本]\nVersion='1.5'\n"},
        {"comments and noise", "; update information\n[网络连接]\n;Internet=0\nno equals sign here\nInternet=1\n"
                               "[当前版本]\n[unclosed\nVersion=1.5\n"},
        {"first key wins", "[网络连接]\nInternet=1\nInternet=0\n[当前版本]\nVersion=1.5\nVersion=1.4\n"},
        {"GBK with a junk line", std::string("\xFF\xFE\x00\x81\n", 5) + "[" + kGbkNetwork + "]\nInternet=1\n[" +
                                     kGbkVersion + "]\nVersion=1.5\n"},
    };
    for (const auto& c : cases) {
        write(c.content);
        EXPECT_EQ(read("网络连接", "Internet"), "1") << c.what;
        EXPECT_EQ(read("当前版本", "Version"), "1.5") << c.what;
    }
}

TEST_F(IniFile, SectionAndKeyMatchingFollowsProfileRules) {
    write("Version=0.1\n"                 // before any section: belongs to none
          "[Setup]\nPath=C:\\a=b\nEmpty=\nBlank =   \n"
          "[setup]\nLater=x\n"            // a second section of the same name is not searched
          "[Other]\nVersion=9\n");
    EXPECT_EQ(read("Setup", "Path"), "C:\\a=b");  // the first '=' splits
    EXPECT_EQ(read("SETUP", "empty"), "");         // present but empty: not the default
    EXPECT_EQ(read("Setup", "Blank"), "");
    EXPECT_EQ(read("Setup", "Later"), "<default>");
    EXPECT_EQ(read("Setup", "Missing"), "<default>");
    EXPECT_EQ(read("Missing", "Path"), "<default>");
    EXPECT_EQ(read("Other", "Version"), "9");
    EXPECT_EQ(read("Setup", ""), "<default>");
    EXPECT_EQ(readIniValue(file, "Setup", "Missing"), "");  // the default default is empty
}

// A GBK character whose second byte is ']' (0x5D) or '[' (0x5B): the section name must not end
// at such a byte.
TEST_F(IniFile, GbkTrailBytesThatLookLikeBracketsAreNotBrackets) {
    write("[\xD5\x5D]\nKey=one\n[\xC4\x5B\xD5\x5D]\nKey=two\n");  // [誡] and [腫誡]
    EXPECT_EQ(read("誡", "Key"), "one");
    EXPECT_EQ(read("腫誡", "Key"), "two");
}

TEST_F(IniFile, AnythingUnreadableGivesTheDefault) {
    EXPECT_EQ(read("网络连接", "Internet"), "<default>");  // no file

    write("");
    EXPECT_EQ(read("网络连接", "Internet"), "<default>");

    std::string garbage;
    std::uint32_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        garbage.push_back(static_cast<char>(state >> 24));
    }
    write(garbage);
    EXPECT_EQ(read("网络连接", "Internet"), "<default>");

    EXPECT_EQ(readIniValue(dir.string(), "a", "b", "d"), "d");  // a directory
}

#ifndef _WIN32  // this test also runs against the Windows pieces, which have no FIFOs
TEST_F(IniFile, AFifoGivesTheDefaultWithoutBlocking) {
    const auto fifo = dir / "fifo.ini";  // reading it would block forever
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readIniValue(fifo.string(), "a", "b", "d"), "d");
}
#endif

TEST_F(IniFile, ReadsOnlyTheFirstMebibyte) {
    const std::string head = "[网络连接]\nInternet=1\n[当前版本]\n";
    std::string content = head + std::string(kIniReadLimit - head.size() - 5, ';') + "\n";
    content += "Version=1.5\n";  // straddles the limit: cut off, so not read at all
    content += std::string(2 * kIniReadLimit, 'x') + "\nLate=1\n";
    write(content);
    EXPECT_EQ(read("网络连接", "Internet"), "1");
    EXPECT_EQ(read("当前版本", "Version"), "<default>");
    EXPECT_EQ(read("当前版本", "Late"), "<default>");
    // The same text held in memory (update information that could not be stored) reads the same.
    EXPECT_EQ(readIniValueIn(content, "网络连接", "Internet", "<default>"), "1");
    EXPECT_EQ(readIniValueIn(content, "当前版本", "Version", "<default>"), "<default>");
    EXPECT_EQ(readIniValueIn(content, "当前版本", "Late", "<default>"), "<default>");
}

TEST(IniText, ReadsTheGbkUpdateInformationHeldInMemory) {
    const std::string text = "[" + kGbkNetwork + "]\r\nInternet=1\r\n[" + kGbkVersion + "]\r\nVersion=1.6\r\n";
    EXPECT_EQ(readIniValueIn(text, "网络连接", "Internet"), "1");
    EXPECT_EQ(readIniValueIn(text, "当前版本", "Version"), "1.6");
    EXPECT_EQ(readIniValueIn(text, "当前版本", "Internet", "d"), "d");
    EXPECT_EQ(readIniValueIn("", "当前版本", "Version", "d"), "d");
}
