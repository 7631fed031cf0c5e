// corran merge OUT [--password PW] SOURCE...: a new document made of the pages of the sources,
// in order. A SOURCE is PATH (every page) or PATH#FIRST-LAST (pages FIRST to LAST, counted from
// 1, both included; FIRST- runs to the last page); --password applies to the SOURCE after it.
// Nothing is printed on success. A page that a source's tree lists within a range to its end but
// that cannot be loaded is left out and named, with exit status 3; so is an object that the
// pages reach but that the source does not have: it is written as null.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "command.h"
#include "document/document.h"
#include "file/numtext.h"
#include "pdf_open.h"

namespace {

struct MergeSource {
    std::string path;
    std::string password;
    int first = 0;  // from 0
    int last = -1;  // from 0, -1 for the last page
};

bool digits(const std::string& s) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// "PATH#FIRST-LAST" or "PATH#FIRST-"; anything else is a path as it stands.
bool parseSource(const std::string& text, MergeSource& out, std::string& err) {
    out.path = text;
    size_t hash = text.rfind('#');
    if (hash == std::string::npos) return true;
    std::string range = text.substr(hash + 1);
    size_t dash = range.find('-');
    if (dash == std::string::npos || !digits(range.substr(0, dash))) return true;
    std::string tail = range.substr(dash + 1);
    if (!tail.empty() && !digits(tail)) return true;
    int first = static_cast<int>(numtext::leadingInt(range.substr(0, dash).c_str()));
    int last = tail.empty() ? 0 : static_cast<int>(numtext::leadingInt(tail.c_str()));
    if (first < 1 || (!tail.empty() && last < 1)) {
        err = "bad page range '" + range + "': pages count from 1";
        return false;
    }
    out.path = text.substr(0, hash);
    out.first = first - 1;
    out.last = tail.empty() ? -1 : last - 1;
    return true;
}

}  // namespace

static int runMerge(const std::vector<std::string>& args) {
    const char* usage = "usage: corran merge OUT [--password PW] SOURCE...";
    std::string out;
    std::vector<MergeSource> sources;
    std::string password;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--password") {
            if (i + 1 >= args.size()) return corranFail("--password needs a value");
            password = args[++i];
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return corranFail("unknown option '" + a + "'");
        } else if (out.empty()) {
            out = a;
        } else {
            MergeSource s;
            std::string err;
            if (!parseSource(a, s, err)) return corranFail(err);
            s.password = password;
            password.clear();
            sources.push_back(s);
        }
    }
    if (out.empty() || sources.empty()) return corranFail(usage);

    Pdf_Document merged;
    if (Gf_Error* e = merged.create()) return corranFail(e->message);
    // What each source left out: its entries in the merged document's lists of dropped pages and
    // of objects written as null.
    struct LeftOut {
        const MergeSource* source;
        size_t pagesFrom, pagesTo, nullsFrom, nullsTo;
        std::vector<int> unsure;  // its streams copied up to their object's end
    };
    std::vector<LeftOut> leftOut;
    for (const MergeSource& s : sources) {
        Pdf_Document doc;
        if (Gf_Error* e = doc.load(s.path.c_str(), -1, s.password.c_str())) return corranFail(s.path + ": " + e->message);
        LeftOut l{&s, merged.droppedPages().size(), 0, merged.nullsImported().size(), 0, {}};
        if (Gf_Error* e = merged.importPages(&doc, s.first, s.last)) return corranFail(s.path + ": " + e->message);
        l.pagesTo = merged.droppedPages().size();
        l.nullsTo = merged.nullsImported().size();
        for (const auto& stream : doc.file->streamsOfUnsureEnd()) l.unsure.push_back(stream.first);
        if (l.pagesTo > l.pagesFrom || l.nullsTo > l.nullsFrom || !l.unsure.empty()) leftOut.push_back(l);
        if (Gf_Error* e = merged.rebuildPageTree()) return corranFail(s.path + ": " + e->message);
        doc.close();
    }
    if (Gf_Error* e = merged.save(out.c_str(), 0)) return corranFail(out + ": " + e->message);
    int status = 0;
    for (const LeftOut& l : leftOut) {
        std::vector<Pdf_LostPage> pages(merged.droppedPages().begin() + static_cast<std::ptrdiff_t>(l.pagesFrom),
                                        merged.droppedPages().begin() + static_cast<std::ptrdiff_t>(l.pagesTo));
        status = std::max(status, corranDroppedPagesStatus(pages, 0, l.source->path));
        status = std::max(status, corranImportNullsStatus(merged.nullsImported(), l.nullsFrom, l.nullsTo, l.source->path));
        status = std::max(status, corranUnsureStreamsStatus(l.unsure, l.source->path));
    }
    status = std::max(status, corranSaveStatus(merged.file.get(), out));
    merged.close();
    return status;
}

CORRAN_COMMAND(merge, "merge", "merge OUT [--password PW] SOURCE...", runMerge);
