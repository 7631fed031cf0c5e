/*
 * Checks the platform's code-page conversions both ways, in strict mode and in the default
 * replacing mode, and how the user-interface language and ANSI code page are chosen from the
 * locale variables. The locale test clears LC_ALL, LC_MESSAGES and LANG through an Environment
 * object whose destructor puts them back, and each case then sets or unsets all three itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/codepage.h"

using namespace platform;

namespace {

// Each case must survive a round trip: the native bytes convert to the expected UTF-8, and that
// UTF-8 converts back to the same native bytes. The empty case checks that empty input still
// succeeds with empty output.
TEST(CodePage, TextBothWays) {
    struct Case {
        CodePage page;
        std::string native;
        std::string utf8;
    } cases[] = {
        {CodePage::Cp1252, "plain ASCII", "plain ASCII"},
        {CodePage::Cp1252, "caf\xE9 \x80 \x93quoted\x94", "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {CodePage::Cp949, "\xC7\xD1\xB1\xDB", "\xED\x95\x9C\xEA\xB8\x80"},             // Hangul
        {CodePage::Cp949, "abc \xB0\xA1 def", "abc \xEA\xB0\x80 def"},
        {CodePage::Cp949, "\x81\x41", "\xEA\xB0\x82"},  // a syllable only the extended code page has
        {CodePage::Cp1252, "", ""},
    };
    for (const Case& c : cases) {
        std::string out;
        // ASSERT ends the whole test at the first failing conversion, since comparing its output
        // would tell nothing more.
        ASSERT_TRUE(codePageToUtf8(c.page, c.native, &out, Conversion::Strict)) << c.native;
        EXPECT_EQ(out, c.utf8);
        ASSERT_TRUE(utf8ToCodePage(c.page, c.utf8, &out, Conversion::Strict)) << c.utf8;
        EXPECT_EQ(out, c.native);
    }
}

// Input with no counterpart in the target must make strict conversion fail with empty output. The
// default mode succeeds instead, putting the replacement shown in the replaced column in place of
// the bad bytes: one sequence toward UTF-8, a question mark toward the code page, even for a
// sequence cut off at the end.
TEST(CodePage, BytesWithoutCounterpart) {
    struct Case {
        const char* what;
        bool toUtf8;
        CodePage page;
        std::string in;
        std::string replaced;
    } cases[] = {
        {"a lead byte at the end", true, CodePage::Cp949, "ab\xC7", "ab\xEF\xBF\xBD"},
        {"an unassigned Western byte", true, CodePage::Cp1252, "a\x81z", "a\xEF\xBF\xBDz"},
        {"Hangul in the Western page", false, CodePage::Cp1252, "x\xED\x95\x9Cy", "x?y"},
        {"a stray UTF-8 byte", false, CodePage::Cp949, "x\xFFy", "x?y"},
        {"a cut UTF-8 sequence", false, CodePage::Cp1252, "x\xE2\x82", "x?"},
    };
    for (const Case& c : cases) {
        // Starting from junk shows that a strict failure clears the output rather than leaving old
        // text in it.
        std::string out = "junk";
        const bool strict = c.toUtf8 ? codePageToUtf8(c.page, c.in, &out, Conversion::Strict)
                                     : utf8ToCodePage(c.page, c.in, &out, Conversion::Strict);
        EXPECT_FALSE(strict) << c.what;
        EXPECT_EQ(out, "") << c.what;
        // Called without the Conversion argument, that is in the default mode, which these cases
        // expect to replace rather than fail.
        const bool lenient = c.toUtf8 ? codePageToUtf8(c.page, c.in, &out) : utf8ToCodePage(c.page, c.in, &out);
        EXPECT_TRUE(lenient) << c.what;
        EXPECT_EQ(out, c.replaced) << c.what;
    }
}

// Saves the three locale variables, noting whether each was set at all, and unsets them so the
// test starts from none. The destructor restores each to its saved value, or unsets it again if it
// had been unset. It relies on saved_ having one entry per name, in kNames order.
class Environment {
public:
    Environment() {
        for (const char* n : kNames) {
            const char* v = std::getenv(n);
            saved_.emplace_back(v != nullptr, v ? v : "");
            unsetenv(n);
        }
    }
    ~Environment() {
        for (std::size_t i = 0; i < 3; ++i) {
            if (saved_[i].first) setenv(kNames[i], saved_[i].second.c_str(), 1);
            else unsetenv(kNames[i]);
        }
    }
    // The test maps its case columns onto these names by index, so the order LC_ALL, LC_MESSAGES,
    // LANG matters.
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};

private:
    std::vector<std::pair<bool, std::string>> saved_;
};

// The cases show the precedence LC_ALL over LC_MESSAGES over LANG, with empty values skipped.
// Unknown locales, C and unsupported ones fall back to English. The code page follows the chosen
// language, so Japanese and Chinese traditional still give Cp1252.
TEST(UiLanguage, FromTheLocaleVariables) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        UiLanguage language;
        CodePage page;
    } cases[] = {
        {nullptr, nullptr, nullptr, UiLanguage::English, CodePage::Cp1252},
        {nullptr, nullptr, "ko_KR.UTF-8", UiLanguage::Korean, CodePage::Cp949},
        {nullptr, "ja_JP.UTF-8", "ko_KR.UTF-8", UiLanguage::Japanese, CodePage::Cp1252},
        {"zh_TW.UTF-8", "ja_JP", "ko_KR", UiLanguage::ChineseTraditional, CodePage::Cp1252},
        {"", "", "ko", UiLanguage::Korean, CodePage::Cp949},  // empty ones are skipped
        {nullptr, nullptr, "zh_CN.UTF-8", UiLanguage::English, CodePage::Cp1252},
        {nullptr, nullptr, "C", UiLanguage::English, CodePage::Cp1252},
        {"de_DE.UTF-8", nullptr, "ko_KR", UiLanguage::English, CodePage::Cp1252},
    };
    Environment env;
    for (const Case& c : cases) {
        const char* values[] = {c.lcAll, c.lcMessages, c.lang};
        // All three are set or unset for every case, so nothing from the previous case carries
        // over.
        for (int i = 0; i < 3; ++i) {
            if (values[i]) setenv(Environment::kNames[i], values[i], 1);
            else unsetenv(Environment::kNames[i]);
        }
        // The failure message names only LANG, or a dash when it is unset.
        EXPECT_EQ(uiLanguage(), c.language) << (c.lang ? c.lang : "-");
        EXPECT_EQ(ansiCodePage(), c.page) << (c.lang ? c.lang : "-");
    }
}

}  // namespace
