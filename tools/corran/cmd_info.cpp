// corran info FILE [--password PW]: the document-level facts of a file as "key: value" lines.
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "document/docutil.h"
#include "document/document.h"
#include "document/left_out.h"
#include "document/pagetree.h"
#include "objects/serialize.h"
#include "pdf_open.h"

namespace {

std::string versionText(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

// An Info value as UTF-8 text: strings decoded, names by their text, anything else in PDF
// syntax. Control characters (line breaks among them) would break the line format, so they
// print as spaces.
std::string valueText(Pdf_File* file, const Gf_ObjectR& raw) {
    Gf_ObjectR v = file->resolve(raw);
    std::string text;
    if (v.isType(GF_STRING)) {
        text = pdfdoc::textStringToUtf8(v);
    } else if (v.isType(GF_NAME)) {
        text = v.toName();
    } else {
        int n = gf_SprintObject(nullptr, 0, v, true);
        text.assign(static_cast<size_t>(n) + 1, '\0');
        gf_SprintObject(&text[0], n + 1, v, true);
        text.resize(static_cast<size_t>(n));
    }
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return text;
}

int runInfo(const std::vector<std::string>& args) {
    CorranPdfArgs a;
    std::string err;
    if (!corranParsePdfArgs(args, false, a, err)) return corranFail(err);
    if (!a.positional.empty()) return corranFail("unexpected argument '" + a.positional[0] + "'");

    Pdf_Document doc;
    if (Gf_Error* e = doc.load(a.path.c_str(), -1, a.password.c_str())) return corranFail(e->message);
    // The pages the file holds: an XFA document's page tree too, not only its form.
    int pages = doc.getTreePageCount();
    if (pages < 0) return corranFail(gf_GetError()->message);
    // The count is the root's, and reading it reads nothing else. A root without a usable Count
    // had its tree read to count its pages: the pages it lists but that cannot be loaded were
    // met on the way, and are worth knowing before a save leaves them out.
    if (pages > 0 && doc.pageTree && doc.pageTree->counted())
        doc.pageTree->forEachPage([](int, const Gf_ObjectR&) -> Gf_Error* { return nullptr; },
                                  [](const Pdf_LostPage& page) { corranPrintWarning(pdf_LostPageText(page).c_str()); });
    int permissions = 0;
    bool encrypted = doc.getPermissions(&permissions);
    bool owner = !encrypted || doc.isOwnerAuthenticated();

    std::string out;
    out += "version: " + versionText(doc.file->version) + "\n";
    out += "pages: " + std::to_string(pages) + "\n";
    if (doc.isXfa) out += "xfa: yes\n";
    out += std::string("encrypted: ") + (encrypted ? "yes" : "no") + "\n";
    out += std::string("owner: ") + (owner ? "yes" : "no") + "\n";
    out += "permissions: " + std::to_string(permissions) + "\n";
    Gf_ObjectR info = doc.getInfoDict();
    if (info.isType(GF_DICT)) {
        for (const auto& kv : info.dict().items)
            out += "Info." + kv.first + ": " + valueText(doc.file.get(), kv.second) + "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0) return corranFail("cannot write standard output");
    return 0;
}

}  // namespace

CORRAN_COMMAND(info, "info", "info FILE [--password PW]", runInfo);
