// The installed fonts through fontconfig.
#include <fontconfig/fontconfig.h>

#include <cstring>

#include "resources/fontsearch.h"

namespace {

// Answers the system-font queries from fontconfig. The installed faces and files are listed once,
// on the first call to faces or filesNamed, and kept for the object's life. bestForLanguage asks
// fontconfig afresh on each call.
class FontconfigSource : public Pdf_SystemFontSource {
public:
    // The configuration may come back null; every query then answers empty or false.
    FontconfigSource() : config_(FcInitLoadConfigAndFonts()) {}
    ~FontconfigSource() override {
        if (config_) FcConfigDestroy(config_);
    }
    // A copy would destroy the same configuration twice.
    FontconfigSource(const FontconfigSource&) = delete;
    FontconfigSource& operator=(const FontconfigSource&) = delete;

    const std::vector<Face>& faces() override {
        if (!listed_) list();
        return faces_;
    }

    // Matches on the last path component exactly, case included: "gulim.ttc" finds
    // "/usr/share/fonts/x/gulim.ttc". A path with no slash is compared whole, and an empty name
    // finds nothing.
    std::vector<std::string> filesNamed(const std::string& name) override {
        if (!listed_) list();
        std::vector<std::string> out;
        if (name.empty()) return out;
        for (const std::string& f : files_) {
            size_t slash = f.rfind('/');
            if (f.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, name) == 0) out.push_back(f);
        }
        return out;
    }

    // Asks for the language with a generic family, serif for style 0 and sans-serif for any other.
    // The pattern is completed by the configuration and the defaults before matching. file and
    // index are written only when true is returned.
    bool bestForLanguage(const std::string& language, int style, std::string& file, int& index) override {
        if (!config_) return false;
        FcPattern* pattern = FcPatternCreate();
        if (!pattern) return false;
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(style == 0 ? "serif" : "sans-serif"));
        FcConfigSubstitute(config_, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config_, pattern, &result);
        FcPatternDestroy(pattern);
        if (!match) return false;
        bool ok = false;
        FcLangSet* langs = nullptr;
        FcChar8* path = nullptr;
        int idx = 0;
        // fontconfig always answers with some font: it must cover the language to be taken.
        if (FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch && langs &&
            FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(language.c_str())) == FcLangEqual &&
            FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
            // A match with no index is read as the first face of its file.
            if (FcPatternGetInteger(match, FC_INDEX, 0, &idx) != FcResultMatch) idx = 0;
            // The path belongs to match, so it is copied here, before match is destroyed.
            file = reinterpret_cast<const char*>(path);
            index = idx;
            ok = true;
        }
        FcPatternDestroy(match);
        return ok;
    }

private:
    // listed_ is set first, so an empty or failed listing is not tried again. Fonts with no file
    // are skipped.
    void list() {
        listed_ = true;
        if (!config_) return;
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, nullptr);
        FcFontSet* set = pattern && objects ? FcFontList(config_, pattern, objects) : nullptr;
        if (set) {
            for (int i = 0; i < set->nfont; ++i) {
                FcPattern* font = set->fonts[i];
                FcChar8* file = nullptr;
                if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
                int index = 0;
                if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
                // files_ gets one entry per font, while faces_ gets one entry per family name of
                // that font, each with the same file and index.
                files_.push_back(reinterpret_cast<const char*>(file));
                FcChar8* family = nullptr;
                for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; ++n)
                    if (family) faces_.push_back({reinterpret_cast<const char*>(family), files_.back(), index});
            }
            FcFontSetDestroy(set);
        }
        if (objects) FcObjectSetDestroy(objects);
        if (pattern) FcPatternDestroy(pattern);
    }

    // Owned by this object and destroyed with it.
    FcConfig* config_;
    bool listed_ = false;
    std::vector<Face> faces_;
    std::vector<std::string> files_;
};

}  // namespace

// The caller owns the returned source.
std::unique_ptr<Pdf_SystemFontSource> pdf_NewFontconfigSource() {
    return std::unique_ptr<Pdf_SystemFontSource>(new FontconfigSource());
}
