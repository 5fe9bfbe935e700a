#include "platform/secret_mask.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace unit_platform_secret_mask_test {

namespace {

using platform::SecretMask;

struct Case {
    const char* name;
    std::vector<std::string> secrets;
    std::string text;
    std::string masked;
};

TEST(SecretMask, MasksEveryFormOfASecret) {
    const std::vector<Case> cases = {
        {"raw", {"pg-s3cret"}, "login pg-s3cret refused for pg-s3cret", "login ******** refused for ********"},
        {"two secrets", {"pw1", "tok-9"}, "pw1 and tok-9", "******** and ********"},
        {"bearer header", {"sk-123"}, "Authorization: Bearer sk-123\n", "Authorization: Bearer ********\n"},
        {"quote and backslash escaped", {"pa\"ss\\wd"}, R"({"password":"pa\"ss\\wd"})", R"({"password":"********"})"},
        {"\\u escapes, lower case", {"pässwörd"}, R"({"input":"p\u00e4ssw\u00f6rd"})", R"({"input":"********"})"},
        {"\\u escapes, upper case", {"pässwörd"}, R"(p\u00E4ssw\u00F6rd!)", "********!"},
        {"surrogate pair", {"k😀y"}, R"(["k\ud83d\ude00y","k\uD83D\uDE00y"])", R"(["********","********"])"},
        {"every character escaped", {"ab"}, R"("\u0061\u0062")", R"("********")"},
        {"escaped slash", {"a/b+c"}, R"("a\/b+c")", R"("********")"},
        {"line break escaped and raw",
         {"-----BEGIN\nKEY-----"},
         "\"-----BEGIN\\nKEY-----\" -----BEGIN\nKEY-----",
         "\"********\" ********"},
        {"a backslash and n in the secret itself", {"a\\nb"}, R"({"p":"a\\nb"})", R"({"p":"********"})"},
        {"JSON in a string",
         {"pa\"ss\\wd"},
         R"({"detail":"{\"password\":\"pa\\\"ss\\\\wd\"}"})",
         R"({"detail":"{\"password\":\"********\"}"})"},
        {"JSON in a string, \\u escaped", {"pä"}, R"("{\"p\":\"p\\u00e4\"}")", R"("{\"p\":\"********\"}")"},
        {"three rounds", {"a\"b"}, R"(a\\\\\\\"b)", "********"},
        {"overlapping secrets are one stretch", {"abcd", "cdef"}, "xabcdefx", "x********x"},
        {"touching stretches are one", {"ab"}, "abab ab", "******** ********"},
        {"a longer secret that reaches back", {"bc", "abcd"}, "xabcdx", "x********x"},
        {"ill-formed bytes as sent",
         {"p\xffw"},
         R"("p\ufffdw" p)"
         "\xef\xbf\xbd"
         "w p\xffw",
         "\"********\" ******** ********"},
        {"part of a secret is left", {"s3cret"}, "s3cre t", "s3cre t"},
        {"stray backslashes", {"zzz"}, R"(C:\new\path \u12 \ud83d \)", R"(C:\new\path \u12 \ud83d \)"},
        {"an invalid escape in the secret", {"\\q"}, R"(x\q)", "x********"},
        {"empty secret hides nothing", {""}, "abc", "abc"},
        {"no secrets", {}, "abc", "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SecretMask(c.secrets).apply(c.text), c.masked) << c.name;
    }
}

TEST(SecretMask, MasksWhatAJsonWriterMakesOfIt) {
    // However the secret is written, once or twice over, with or without
    // \u escapes for what is not ASCII, nothing of it shows.
    const std::string secret = "p\xc3\xa4\"ss\\w\xc3\xb6rd\t\xf0\x9f\x98\x80/Zq9";
    const SecretMask mask({secret});
    for (const bool ascii : {false, true}) {
        const std::string once = nlohmann::json({{"password", secret}}).dump(-1, ' ', ascii);
        const std::string twice = nlohmann::json({{"detail", once}}).dump(-1, ' ', ascii);
        const std::string thrice = nlohmann::json::array({twice}).dump(-1, ' ', ascii);
        for (const std::string& text : {once, twice, thrice}) {
            const std::string masked = mask.apply(text);
            EXPECT_EQ(masked.find("Zq9"), std::string::npos) << masked;
            EXPECT_NE(masked.find(SecretMask::kMask), std::string::npos) << masked;
        }
    }
}

// The mask a plain search gives: every byte inside an occurrence of a
// secret is masked, and each run of masked bytes becomes one mask.
std::string masked_by_plain_search(const std::vector<std::string>& secrets, const std::string& text) {
    std::vector<bool> hidden(text.size(), false);
    for (const auto& secret : secrets) {
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 1)) {
            std::fill(hidden.begin() + static_cast<std::ptrdiff_t>(at),
                      hidden.begin() + static_cast<std::ptrdiff_t>(at + secret.size()), true);
        }
    }
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (!hidden[i]) {
            out += text[i++];
            continue;
        }
        out += SecretMask::kMask;
        while (i < text.size() && hidden[i]) ++i;
    }
    return out;
}

TEST(SecretMask, AgreesWithAPlainSearchOnTextWithoutEscapes) {
    // Few letters, so that secrets overlap, nest and repeat.
    std::mt19937 random(20240611);
    const auto word = [&](size_t max_length) {
        std::string out(std::uniform_int_distribution<size_t>(1, max_length)(random), 'a');
        for (char& ch : out) ch = static_cast<char>('a' + std::uniform_int_distribution<int>(0, 2)(random));
        return out;
    };
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> secrets;
        for (int i = std::uniform_int_distribution<int>(1, 4)(random); i > 0; --i) secrets.push_back(word(6));
        const std::string text = word(60);
        ASSERT_EQ(SecretMask(secrets).apply(text), masked_by_plain_search(secrets, text))
            << text << " with " << testing::PrintToString(secrets);
    }
}

}  // namespace

}  // namespace unit_platform_secret_mask_test
