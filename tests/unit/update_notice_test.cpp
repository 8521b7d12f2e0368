// The words of the update notice: "新版本" only for a later version, a sound order of dotted
// numeric versions, and the page the packages come from.
#include <gtest/gtest.h>

#include "tests/unit/client_fixture.h"
#include "update/update_notice.h"
#include "update/version_order.h"

namespace qm::test {
namespace {

TEST(VersionOrderTest, DottedNumbersCompareNumberByNumber) {
    struct Row {
        const char* published;
        const char* own;
        VersionOrder order;
    };
    const Row rows[] = {
        {"1.6", "1.5", VersionOrder::Newer},
        {"1.4", "1.5", VersionOrder::Older},
        {"1.10", "1.9", VersionOrder::Newer},  // not compared as text
        {"1.9", "1.10", VersionOrder::Older},
        {"2", "1.99", VersionOrder::Newer},
        {"1.5.1", "1.5", VersionOrder::Newer},
        {"1.5", "1.5.0", VersionOrder::Same},  // a missing number counts as 0
        {"1.05", "1.5", VersionOrder::Same},
        {"1.5", "1.5", VersionOrder::Same},
        // Numbers far beyond 64 bits order by their digits, without overflow.
        {"1.100000000000000000000000001", "1.99999999999999999999999999", VersionOrder::Newer},
        {"1.6-beta2", "1.5", VersionOrder::Unordered},
        {"1.6", "1.5a", VersionOrder::Unordered},
        {"1..6", "1.5", VersionOrder::Unordered},
        {"1.6.", "1.5", VersionOrder::Unordered},
        {".6", "1.5", VersionOrder::Unordered},
        {"", "1.5", VersionOrder::Unordered},
        {"1.6", "", VersionOrder::Unordered},
        {"+1.6", "1.5", VersionOrder::Unordered},
    };
    for (const Row& row : rows)
        EXPECT_EQ(compareVersions(row.published, row.own), row.order) << row.published << " against " << row.own;
}

class UpdateNoticeTest : public ClientTest {
protected:
    std::string noticeFor(std::string published) {
        client.state.latestVersion = std::move(published);
        return updateUnavailableNotice(client).value_or("(none)");
    }
};

// Only a later version is "新版本"; one without a clear order (or the same numbers written
// otherwise) is only "版本", and one that may not be shown is not named, on both ways of not
// updating.
TEST_F(UpdateNoticeTest, OnlyALaterVersionIsCalledNew) {
    const std::string page = "\n软件包的发布页：http://site.test/Index1.asp";
    struct Row {
        ScriptDialect dialect;
        const char* published;
        std::string notice;
    };
    const Row rows[] = {
        {ScriptDialect::PosixShell, "1.6",
         "网站发布了新版本 1.6，您目前的版本是 1.5。\n本系统上不能在线升级，请安装新版本的软件包。" + page},
        {ScriptDialect::PosixShell, "1.6 正式版",
         "网站发布了另一个版本，您目前的版本是 1.5。\n本系统上不能在线升级。如要换用网站发布的版本，请安装它的软件包。" +
             page},
        {ScriptDialect::PosixShell, "1.6-beta2",
         "网站发布了版本 1.6-beta2，您目前的版本是 1.5。\n本系统上不能在线升级。如要换用网站发布的版本，请安装它的软件包。" +
             page},
        {ScriptDialect::PosixShell, "1.5.0",
         "网站发布了版本 1.5.0，您目前的版本是 1.5。\n本系统上不能在线升级。如要换用网站发布的版本，请安装它的软件包。" + page},
        {ScriptDialect::WindowsBatch, "1.10",
         "网站发布了新版本 1.10，您目前的版本是 1.5。\n本程序的这个版本没有发布者证书，不提供在线升级，"
         "请从发布者处获取并安装新版本。" + page},
        {ScriptDialect::WindowsBatch, "<b>1.6</b>",
         "网站发布了另一个版本，您目前的版本是 1.5。\n本程序的这个版本没有发布者证书，不提供在线升级。"
         "如要换用网站发布的版本，请从发布者处获取并安装它。" + page},
    };
    runtime.trustAnchorsPresent = false;
    for (const Row& row : rows) {
        runtime.dialect = row.dialect;
        const std::string notice = noticeFor(row.published);
        EXPECT_EQ(notice, row.notice) << row.published;
        EXPECT_EQ(notice.find("新版本") != std::string::npos, compareVersions(row.published, "1.5") == VersionOrder::Newer)
            << row.published;
    }
}

// The package page setting is named as set; empty, or unfit to show (a blank, a control byte,
// longer than any address), the content site's home page is named instead.
TEST_F(UpdateNoticeTest, NamesThePackagePageOrTheSiteHomePage) {
    runtime.dialect = ScriptDialect::PosixShell;
    const std::string home = "http://site.test/Index1.asp";
    const std::pair<std::string, std::string> rows[] = {
        {"https://packages.test/quillmere/", "https://packages.test/quillmere/"},
        {"", home},
        {"http://packages.test/a b", home},
        {"http://packages.test/\n伪造的一行", home},
        {"http://packages.test/" + std::string(600, 'x'), home},
    };
    for (const auto& [setting, shown] : rows) {
        client.settings.packagePageUrl = setting;
        EXPECT_EQ(packagePageAddress(client), shown) << setting;
        const std::string notice = noticeFor("1.6");
        EXPECT_EQ(notice.substr(notice.rfind('\n') + 1), "软件包的发布页：" + shown);
    }
}

}  // namespace
}  // namespace qm::test
