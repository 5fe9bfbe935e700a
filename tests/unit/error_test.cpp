/*
 * Tests KiviError, a set of failure kinds, each with a user-facing display() text and a debug()
 * rendering, and its conversions to and from platform::Error. from() wraps only the outermost
 * message of a general error as Other. to_error() yields a one-entry chain holding the display
 * text. to_general maps a KiviResult onto the general result type.
 */
#include "error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace unit_error_test {

namespace {

using kivi_cli::error::KiviError;

TEST(KiviError, DisplayTexts) {
    struct Case {
        KiviError error;
        std::string display;
        std::string debug;
    };
    // debug() gives the bare kind name for InvalidCredentials and lists named fields for
    // FileNotFound, ParseError and FileWriteError. It shows CommandError and Other with one bare
    // quoted value, and escapes quotes inside strings.
    const std::vector<Case> cases = {
        {KiviError::InvalidCredentials{}, "无效的凭证", "InvalidCredentials"},
        {KiviError::FileNotFound{"/home/u/.kivi/credentials.yml"}, "文件未找到: /home/u/.kivi/credentials.yml",
         R"(FileNotFound { path: "/home/u/.kivi/credentials.yml" })"},
        {KiviError::ParseError{"bad yaml"}, "解析文件失败: bad yaml", R"(ParseError { error: "bad yaml" })"},
        // The underlying failure is kept but not shown.
        {KiviError::FileWriteError{"/h/.kivi/credentials.yml", "Failed to delete credentials file: denied"},
         "写入文件失败: /h/.kivi/credentials.yml",
         R"(FileWriteError { path: "/h/.kivi/credentials.yml", error: "Failed to delete credentials file: denied" })"},
        {KiviError::CommandError{"dbt"}, "命令执行失败: dbt", R"(CommandError("dbt"))"},
        {KiviError::Other{"x \"quoted\""}, "其他错误: x \"quoted\"", R"(Other("x \"quoted\""))"},
        {KiviError::Other{""}, "其他错误: ", R"(Other(""))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.display(), c.display);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
}

TEST(KiviError, PathWithInvalidUtf8IsShownWithReplacementCharacter) {
    // The lone byte 0xFF is not valid UTF-8, so display() puts U+FFFD, encoded as EF BF BD, in its
    // place and keeps the rest.
    const KiviError error = KiviError::FileNotFound{std::string("/tmp/a\xff") + "b"};
    EXPECT_EQ(error.display(),
              "文件未找到: /tmp/a\xEF\xBF\xBD"
              "b");
}

TEST(KiviError, FromGeneralErrorKeepsOnlyTheOutermostMessage) {
    struct Case {
        std::vector<std::string> contexts;
        std::string display;
    };
    const std::vector<Case> cases = {
        {{}, "其他错误: root cause"},
        {{"POST /api/v1/api_keys/validate failed"}, "其他错误: POST /api/v1/api_keys/validate failed"},
        {{"inner", "outer"}, "其他错误: outer"},
    };
    for (const auto& c : cases) {
        platform::Error general("root cause");
        for (const auto& text : c.contexts) general.context(text);
        const KiviError error = KiviError::from(general);
        // Every general error becomes Other, whatever contexts it carries.
        EXPECT_TRUE(error.is<KiviError::Other>());
        EXPECT_EQ(error.display(), c.display);
    }
}

TEST(KiviError, BecomesTheGeneralErrorUnchanged) {
    const KiviError error = KiviError::FileWriteError{"/x/credentials.yml", "disk full"};
    const platform::Error general = error.to_error();
    EXPECT_EQ(general.outermost(), "写入文件失败: /x/credentials.yml");
    // disk full does not become a second link; the chain holds only the display text.
    EXPECT_EQ(general.chain().size(), 1u);
}

TEST(KiviError, ToGeneralConvertsFailuresAndPassesSuccess) {
    kivi_cli::error::KiviResult<int> ok = 7;
    // A success value passes through untouched.
    EXPECT_EQ(kivi_cli::error::to_general(ok).value(), 7);

    kivi_cli::error::KiviResult<void> bad = std::unexpected(KiviError(KiviError::InvalidCredentials{}));
    const platform::Status status = kivi_cli::error::to_general(bad);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().outermost(), "无效的凭证");
}

}  // namespace

}  // namespace unit_error_test
