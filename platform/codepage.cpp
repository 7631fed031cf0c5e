/*
 * Converts text between UTF-8 and the code pages 1252 and 949 through iconv, and picks the
 * user-interface language from the locale variables. Both public conversions go through convert,
 * which collects iconv's output in 4096-byte chunks. In Replace mode it appends a replacement for
 * bad input and steps over it. Korean selects code page 949 and every other language 1252, and
 * toAnsiCodePage converts typed UTF-8 with that choice.
 */
#include "platform/codepage.h"

#include <cerrno>
#include <cstdlib>
#include <iconv.h>

namespace platform {

namespace {

const char* iconvName(CodePage page) { return page == CodePage::Cp949 ? "CP949" : "CP1252"; }

class Iconv {
public:
    // iconv_open reports failure as (iconv_t)-1, which ok() tests, and the destructor closes only
    // a descriptor that actually opened.
    Iconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) ::iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// How many bytes to step over at a UTF-8 sequence that cannot be converted: a whole character
// that has no counterpart, or the broken start of one (a lead byte with the continuation bytes
// that follow it), or a single stray byte. Each gives one replacement.
std::size_t utf8SkipLength(const char* p, std::size_t left) {
    const auto b = static_cast<unsigned char>(p[0]);
    std::size_t len = 1;
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b >= 0xE0 && b <= 0xEF) len = 3;
    else if (b >= 0xF0 && b <= 0xF4) len = 4;
    // Counts the lead byte and then only the continuation bytes that really follow, up to the
    // length the lead byte promises: E2 82 41 gives 2 because 41 is not a continuation byte, and a
    // stray 80 gives 1.
    std::size_t i = 1;
    while (i < len && i < left && (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80) ++i;
    return i;
}

bool convert(const char* to, const char* from, bool fromUtf8, std::string_view text, std::string* out,
             Conversion mode, std::string_view replacement) {
    out->clear();
    Iconv cd(to, from);
    if (!cd.ok()) return false;
    std::string result;
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buf[4096];
    while (true) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        // A final call with no input flushes any shift state.
        const std::size_t r = inLeft ? ::iconv(cd.get(), &in, &inLeft, &o, &oLeft)
                                     : ::iconv(cd.get(), nullptr, nullptr, &o, &oLeft);
        result.append(buf, sizeof buf - oLeft);
        if (r != static_cast<std::size_t>(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        // E2BIG only means buf is full; its output is already appended, so the loop goes on with
        // the remaining input.
        if (errno == E2BIG) continue;
        if (errno != EILSEQ && errno != EINVAL) return false;
        // EILSEQ: no counterpart; EINVAL: the text ends inside a sequence.
        if (mode == Conversion::Strict) return false;
        result.append(replacement.data(), replacement.size());
        // From a code page a single byte is skipped, and from UTF-8 the whole broken sequence, so
        // each fault yields one replacement.
        const std::size_t skip = fromUtf8 ? utf8SkipLength(in, inLeft) : 1;
        in += skip;
        inLeft -= skip;
        // When the skipped bytes were the last input, the conversion state is reset here and its
        // output appended before leaving.
        if (inLeft == 0) {
            o = buf;
            oLeft = sizeof buf;
            ::iconv(cd.get(), nullptr, nullptr, &o, &oLeft);
            result.append(buf, sizeof buf - oLeft);
            break;
        }
    }
    *out = std::move(result);
    return true;
}

UiLanguage languageOf(const std::string& locale) {
    auto starts = [&](const char* prefix) { return locale.rfind(prefix, 0) == 0; };
    if (starts("ko")) return UiLanguage::Korean;
    if (starts("ja")) return UiLanguage::Japanese;
    // Only a prefix match: zh_CN and other Chinese locales not listed fall through to English.
    if (starts("zh_TW") || starts("zh_HK") || starts("zh_MO") || starts("zh-Hant")) return UiLanguage::ChineseTraditional;
    return UiLanguage::English;
}

}  // namespace

bool codePageToUtf8(CodePage page, std::string_view text, std::string* out, Conversion mode) {
    return convert("UTF-8", iconvName(page), false, text, out, mode, "\xEF\xBF\xBD");
}

bool utf8ToCodePage(CodePage page, std::string_view text, std::string* out, Conversion mode) {
    return convert(iconvName(page), "UTF-8", true, text, out, mode, "?");
}

UiLanguage uiLanguage() {
    // The first variable that is set decides alone: LC_ALL=C gives English even when LANG names
    // Korean.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) return languageOf(v);
    }
    return UiLanguage::English;
}

CodePage ansiCodePage() { return uiLanguage() == UiLanguage::Korean ? CodePage::Cp949 : CodePage::Cp1252; }

std::string toAnsiCodePage(std::string_view utf8) {
    std::string out;
    if (!utf8ToCodePage(ansiCodePage(), utf8, &out, Conversion::Replace)) out.clear();
    return out;
}

}  // namespace platform
