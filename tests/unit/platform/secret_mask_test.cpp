#include "platform/secret_mask.hpp"

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <string_view>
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
    // The rows show that only a whole secret is masked ("s3cre t" stays) and that a three-byte
    // secret is skipped while a four-byte one is masked. A backslash or "%" that escapes nothing
    // is left alone. An empty secret or an empty list changes nothing, and even a common word is
    // masked when it is a secret.
    const std::vector<Case> cases = {
        {"raw", {"pg-s3cret"}, "login pg-s3cret refused for pg-s3cret", "login ******** refused for ********"},
        {"two secrets", {"pw12", "tok-9"}, "pw12 and tok-9", "******** and ********"},
        {"bearer header", {"sk-123"}, "Authorization: Bearer sk-123\n", "Authorization: Bearer ********\n"},
        {"quote and backslash escaped", {"pa\"ss\\wd"}, R"({"password":"pa\"ss\\wd"})", R"({"password":"********"})"},
        {"\\u escapes, lower case", {"pässwörd"}, R"({"input":"p\u00e4ssw\u00f6rd"})", R"({"input":"********"})"},
        {"\\u escapes, upper case", {"pässwörd"}, R"(p\u00E4ssw\u00F6rd!)", "********!"},
        {"surrogate pair", {"k😀y"}, R"(["k\ud83d\ude00y","k\uD83D\uDE00y"])", R"(["********","********"])"},
        {"every character escaped", {"abcd"}, R"("\u0061\u0062\u0063\u0064")", R"("********")"},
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
        {"JSON in a string, \\u escaped", {"päx"}, R"("{\"p\":\"p\\u00e4x\"}")", R"("{\"p\":\"********\"}")"},
        {"three rounds", {"a\"bc"}, R"(a\\\\\\\"bc)", "********"},
        {"overlapping secrets are one stretch", {"abcd", "cdef"}, "xabcdefx", "x********x"},
        {"touching stretches are one", {"abcd"}, "abcdabcd abcd", "******** ********"},
        {"a longer secret that reaches back", {"bcde", "abcdef"}, "xabcdefx", "x********x"},
        {"ill-formed bytes as sent",
         {"p\xffwd"},
         R"("p\ufffdwd" p)"
         "\xef\xbf\xbd"
         "wd p\xffwd",
         "\"********\" ******** ********"},
        {"part of a secret is left", {"s3cret"}, "s3cre t", "s3cre t"},
        {"stray backslashes", {"zzzz"}, R"(C:\new\path \u12 \ud83d \)", R"(C:\new\path \u12 \ud83d \)"},
        {"an invalid escape in the secret", {"\\qrs"}, R"(x\qrs)", "x********"},
        {"URL-encoded, upper-case hex", {"p@ss w/rd"}, "/login?p=p%40ss%20w%2Frd&x=1", "/login?p=********&x=1"},
        {"URL-encoded, lower-case hex and + for a blank", {"p@ss w/rd"}, "?p=p%40ss+w%2frd", "?p=********"},
        {"URL-encoded in part", {"p@ss w/rd"}, "/p@ss%20w/rd", "/********"},
        {"URL-encoded beyond ASCII", {"pä ss"}, "p%C3%A4+ss p%c3%a4%20ss", "******** ********"},
        {"URL-encoded + and %", {"a+b%c"}, "a%2Bb%25c a+b%c", "******** ********"},
        {"URL-encoded in a JSON string",
         {"a b/c"},
         R"({"url":"http:\/\/h\/?k=a+b%2Fc"})",
         R"({"url":"http:\/\/h\/?k=********"})"},
        {"%-escaped with + as it is", {"Zm9v+YmFy/YmF6=="}, "k=Zm9v+YmFy%2FYmF6==&n=1", "k=********&n=1"},
        {"path-escaped: %20 for a blank, + as it is", {"a b+c/d"}, "/x/a%20b+c%2fd/y", "/x/********/y"},
        {"path-escaped in a JSON string",
         {"Zm9v+YmFy/YmF6=="},
         R"({"url":"http:\/\/h\/k\/Zm9v+YmFy%2FYmF6=="})",
         R"({"url":"http:\/\/h\/k\/********"})"},
        {"a % that escapes nothing", {"zzzz"}, "100% + %4 %g1 %", "100% + %4 %g1 %"},
        {"a blank is not a +", {"a+bc"}, "a bc", "a bc"},
        {"a secret of four bytes", {"abcd"}, "xabcdx", "x********x"},
        {"a shorter secret is not looked for", {"e", "abc", "s3cret"}, "see abc s3cret", "see abc ********"},
        {"a common word",
         {"source"},
         R"({"error":"Data source already exists"})",
         R"({"error":"Data ******** already exists"})"},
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
            // "Zq9" is the secret's plain ASCII tail, so finding it means part of the secret
            // escaped the mask.
            EXPECT_EQ(masked.find("Zq9"), std::string::npos) << masked;
            EXPECT_NE(masked.find(SecretMask::kMask), std::string::npos) << masked;
        }
    }
}

// A URL encoder's form of `bytes`, as `choice` picks for each byte. A query
// encoder writes a blank as "+" or "%20" and "+" as a %-escape; a path
// escaper writes a blank as "%20" and "+" as one or as it is. "%" and each
// byte beyond ASCII become %-escapes, other punctuation one or itself; hex
// digits in upper or lower case.
std::string url_encoded(std::string_view bytes, bool path, std::mt19937& choice) {
    std::string out;
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        const int pick = std::uniform_int_distribution<int>(0, 2)(choice);
        // Only ASCII other than a blank and "%" may stay as it is, and "+" only in a path, since a
        // query decoder reads "+" as a blank.
        const bool may_stay = byte < 0x80 && ch != ' ' && ch != '%' && (path || ch != '+');
        // Letters and digits always stay; pick 0 keeps another byte that may stay, and a blank in
        // a query becomes "+".
        if (std::isalnum(byte) != 0 || (pick == 0 && may_stay)) {
            out += ch;
        } else if (ch == ' ' && pick == 0 && !path) {
            out += '+';
        } else {
            // pick 1 writes upper-case hex and any other pick writes lower case; for example "/"
            // becomes "%2F" or "%2f".
            const char* digits = pick == 1 ? "0123456789ABCDEF" : "0123456789abcdef";
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
    }
    return out;
}

TEST(SecretMask, MasksWhatAUrlEncoderMakesOfIt) {
    // In a query or a path, and in a URL that a JSON writer quotes, once or
    // twice over (escaping what the encoder left as it was).
    const std::string secret = "p\xc3\xa4 \"ss\\w+rd%\xf0\x9f\x98\x80/Zq9";
    const SecretMask mask({secret});
    // A fixed seed makes every run test the same 40 encodings.
    std::mt19937 choice(20240612);
    for (int round = 0; round < 40; ++round) {
        // Rounds 0 to 19 encode as a query and 20 to 39 as a path; even rounds also ask the JSON
        // writer for ASCII-only output.
        const std::string url = "https://h/p?user=u&key=" + url_encoded(secret, round >= 20, choice) + "&n=1";
        const std::string once = nlohmann::json({{"url", url}}).dump(-1, ' ', round % 2 == 0);
        const std::string twice = nlohmann::json({{"detail", once}}).dump();
        for (const std::string& text : {url, once, twice}) {
            const std::string masked = mask.apply(text);
            EXPECT_EQ(masked.find("Zq9"), std::string::npos) << masked;
            // Exactly one mask between "key=" and "&n=1" means the whole encoded secret was found
            // as a single stretch.
            EXPECT_NE(masked.find("key=" + std::string(SecretMask::kMask) + "&n=1"), std::string::npos) << masked;
        }
    }
}

// The mask a plain search gives: every byte inside an occurrence of a
// secret long enough to be looked for is masked, and each run of masked bytes becomes one mask.
std::string masked_by_plain_search(const std::vector<std::string>& secrets, const std::string& text) {
    std::vector<bool> hidden(text.size(), false);
    for (const auto& secret : secrets) {
        if (secret.size() < SecretMask::kMinSecretBytes) continue;
        // Searching again from at + 1 finds overlapping occurrences as well, e.g. "aa" in "aaa" at
        // 0 and at 1.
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
        // Words are 1 to max_length long and use only 'a', 'b' and 'c'.
        std::string out(std::uniform_int_distribution<size_t>(1, max_length)(random), 'a');
        for (char& ch : out) ch = static_cast<char>('a' + std::uniform_int_distribution<int>(0, 2)(random));
        return out;
    };
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> secrets;
        // One to four secrets of up to 7 letters, some below the minimum length, against a text of
        // up to 60 letters.
        for (int i = std::uniform_int_distribution<int>(1, 4)(random); i > 0; --i) secrets.push_back(word(7));
        const std::string text = word(60);
        // These texts hold no backslash, "%" or "+", so no escaped form can occur, and SecretMask
        // must agree byte for byte with the plain search.
        ASSERT_EQ(SecretMask(secrets).apply(text), masked_by_plain_search(secrets, text))
            << text << " with " << testing::PrintToString(secrets);
    }
}

}  // namespace

}  // namespace unit_platform_secret_mask_test
