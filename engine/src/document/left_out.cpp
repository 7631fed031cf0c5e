/*
 * Turns a document's records of what was left out into text: pages that could not be loaded, page
 * trees whose Count claims more pages than they hold, and objects written as null. pdf_SaveLeftOut
 * gathers these from a document and its file into a Pdf_LeftOut, tagging each entry with a file
 * name. pdf_FormatLeftOut then renders that as up to two headed lists, pages before objects. Page
 * numbers are kept zero-based and shown one-based.
 */
#include "document/left_out.h"

#include "document/document.h"
#include "file/file.h"

namespace {

// Appends the lines of one list, the first maxLines of them when bounded.
void appendList(std::string& out, const char* head, const std::vector<std::string>& lines, size_t maxLines) {
    if (lines.empty()) return;
    if (!out.empty()) out += "\n\n";
    out += head;
    size_t shown = lines.size();
    // A bound that would hide a single line hides nothing: "and 1 more" is no shorter.
    if (maxLines > 0 && lines.size() > maxLines + 1) shown = maxLines;
    for (size_t i = 0; i < shown; ++i) out += "\n" + lines[i];
    if (shown < lines.size()) out += "\n(and " + std::to_string(lines.size() - shown) + " more)";
}

}  // namespace

std::string pdf_PagesText(int first, int last) {
    // A last at or before first yields one page: (3, 3) gives "page 3" and (3, 5) gives "pages
    // 3–5".
    return first >= last ? "page " + std::to_string(first)
                         : "pages " + std::to_string(first) + "\u2013" + std::to_string(last);
}

std::string pdf_LostPageText(int first, int last, const std::string& why) {
    return pdf_PagesText(first, last) + " cannot be loaded: " + why;
}

std::string pdf_LostPageText(const Pdf_LostPage& page) {
    return pdf_LostPageText(page.number + 1, page.lastNumber() + 1, page.why);
}

std::string pdf_ShortTreeText(const Pdf_ShortTree& shortTree) {
    std::string text = "the page tree holds " + (shortTree.held > 0 ? std::to_string(shortTree.held) : "none") +
                       " of the " + std::to_string(shortTree.claimed) + " pages its Count claims";
    // from is zero-based, so from 4 reads "from page 5 on"; a from of 0, the whole tree, adds
    // nothing.
    if (shortTree.from > 0) text += " from page " + std::to_string(static_cast<long long>(shortTree.from) + 1) + " on";
    return text;
}

std::string pdf_FormatLeftOut(const Pdf_LeftOut& leftOut, size_t maxLines) {
    std::vector<std::string> pages;
    for (const Pdf_LeftOutPages& p : leftOut.pages)
        pages.push_back(p.file + ": " + (p.first > 0 ? pdf_PagesText(p.first, p.last) + ": " : std::string()) + p.why);
    std::vector<std::string> objects;
    for (const Pdf_NullObject& o : leftOut.nullObjects)
        objects.push_back(o.file + ": object " + std::to_string(o.num) + " " + std::to_string(o.gen) + ": " + o.why);
    std::string out;
    appendList(out, kPdfLeftOutPagesHead, pages, maxLines);
    appendList(out, kPdfNullObjectsHead, objects, maxLines);
    return out;
}

Pdf_LeftOut pdf_SaveLeftOut(const Pdf_Document& doc, const std::string& file) {
    Pdf_LeftOut out;
    for (const Pdf_LostPage& lost : doc.droppedPages())
        out.pages.push_back({file, lost.number + 1, lost.lastNumber() + 1, lost.why});
    for (const Pdf_ShortTree& shortTree : doc.shortTrees())
        out.pages.push_back({file, 0, 0, pdf_ShortTreeText(shortTree)});
    if (doc.file) {
        for (const Pdf_File::NullWritten& n : doc.file->nullsWritten()) out.nullObjects.push_back({file, n.num, n.gen, n.why});
    }
    return out;
}
