/*
 * Tests the two texts used to show an API key without revealing it. key_preview keeps up to the
 * first four characters and adds "...", or gives "[Not Set]" for an empty key. masked_key puts
 * "****" before the last six characters. The multibyte cases show both count characters, not
 * bytes.
 */
#include "commands/auth/auth_key_text.hpp"

#include <gtest/gtest.h>

namespace unit_commands_auth_auth_key_text_test {

namespace {

using kivi_cli::commands::auth::key_preview;
using kivi_cli::commands::auth::masked_key;

TEST(KeyPreview, ShowsTheFirstFourCharacters) {
    EXPECT_EQ(key_preview(""), "[Not Set]");
    EXPECT_EQ(key_preview("abc"), "abc...");
    EXPECT_EQ(key_preview("abcd"), "abcd...");
    EXPECT_EQ(key_preview("abcdefgh"), "abcd...");
    EXPECT_EQ(key_preview("密钥很长的值"), "密钥很长...");
    EXPECT_EQ(key_preview("a密b"), "a密b...");
}

TEST(MaskedKey, ShowsTheLastSixCharacters) {
    EXPECT_EQ(masked_key(""), "****");
    EXPECT_EQ(masked_key("abc"), "****abc");
    EXPECT_EQ(masked_key("abcdef"), "****abcdef");
    EXPECT_EQ(masked_key("0123456789"), "****456789");
    EXPECT_EQ(masked_key("kivi-这是一个密钥!"), "****是一个密钥!");
}

}  // namespace

}  // namespace unit_commands_auth_auth_key_text_test
