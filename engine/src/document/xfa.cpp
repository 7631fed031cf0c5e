/*
 * Joins the stream packets of an XFA array into one buffer, measures the element nesting of the
 * text without parsing it, and loads the result into a rapidxml document. Pdf_XfaPackage::load
 * runs these in order: join, copy into text with a closing NUL, refuse text nested deeper than
 * kMaxDepth, parse in place, then find the root and its template element.
 */
#include "document/xfa.h"

#include <cstring>
#include <exception>

#include "document/docutil.h"
#include "file/file.h"

Gf_Error* pdf_JoinXfaPackets(Gf_ObjectR xfaArray, Pdf_File* file, Gf_Buffer** out) {
    *out = nullptr;
    // buf reaches *out even on error, so the caller always owns it and gets the bytes joined
    // before the failing packet.
    Gf_Buffer* buf = nullptr;
    if (Gf_Error* e = gf_NewBuffer(&buf, 65536)) return e;
    Gf_Error* err = nullptr;
    {
        Gf_BufferOutputStream sink(buf);
        int size = pdfdoc::arraySize(xfaArray);
        // Entries alternate name and stream; the streams sit at odd indices, so a 5-entry array
        // gives i = 0 and 1 (indices 1 and 3) and a trailing name is passed over.
        for (int i = 0; 2 * i + 1 < size; ++i) {
            Gf_ObjectR ref = xfaArray.getAt(static_cast<unsigned>(2 * i + 1));
            if (!ref.isType(GF_INDIRECT)) {
                err = GF_ERROR("Syntax Error: XFA packet %d is not a stream reference", i);
                break;
            }
            Gf_Buffer* packet = nullptr;
            // The packet's own generation: its decryption key depends on it.
            if ((err = file->loadStream(&packet, ref.toObjNum(), ref.toGenNum()))) break;
            Gf_BufferRef hold(packet);
            int n = static_cast<int>(packet->available());
            if (n > 0 && sink.write(packet->rp, n) != n) {
                err = sink.takeError();
                if (!err) err = GF_ERROR("ioerror: cannot join XFA packets");
                break;
            }
        }
        // The sink is closed before buf is handed out; its error is kept only when no earlier one
        // was found.
        Gf_Error* closeErr = sink.close();
        if (!err) err = closeErr;
    }
    *out = buf;
    return err;
}

namespace {

// Position of needle at or after from, or length when it does not occur.
size_t findFrom(const char* text, size_t length, size_t from, const char* needle) {
    size_t k = std::strlen(needle);
    for (size_t i = from; i + k <= length; ++i)
        if (std::memcmp(text + i, needle, k) == 0) return i;
    return length;
}

bool startsAt(const char* text, size_t length, size_t at, const char* prefix) {
    size_t k = std::strlen(prefix);
    return at + k <= length && std::memcmp(text + at, prefix, k) == 0;
}

}  // namespace

int pdf_XmlNestingDepth(const char* s, size_t n) {
    int depth = 0, deepest = 0;
    size_t i = 0;
    while (i < n) {
        if (s[i] != '<') {
            ++i;
            continue;
        }
        // Comments, CDATA sections and processing instructions are skipped whole; an unterminated
        // one runs to the end of the text.
        if (startsAt(s, n, i, "<!--")) {
            size_t end = findFrom(s, n, i + 4, "-->");
            i = end >= n ? n : end + 3;
        } else if (startsAt(s, n, i, "<![CDATA[")) {
            size_t end = findFrom(s, n, i + 9, "]]>");
            i = end >= n ? n : end + 3;
        } else if (startsAt(s, n, i, "<?")) {
            size_t end = findFrom(s, n, i + 2, "?>");
            i = end >= n ? n : end + 2;
        } else if (startsAt(s, n, i, "<!")) {
            // A declaration can hold a bracketed internal subset whose '>' characters must not end
            // it.
            int brackets = 0;
            for (i += 2; i < n; ++i) {
                if (s[i] == '[') ++brackets;
                else if (s[i] == ']') --brackets;
                else if (s[i] == '>' && brackets <= 0) break;
            }
            ++i;
        } else if (startsAt(s, n, i, "</")) {
            // A closing tag with nothing open leaves depth at 0 rather than negative.
            if (depth > 0) --depth;
            size_t end = findFrom(s, n, i + 2, ">");
            i = end >= n ? n : end + 1;
        } else {
            // A quoted attribute value may hold '>'; last keeps the last unquoted non-space
            // character, so "<a />" counts as empty. "<a><b/></a>" gives deepest 2 and ends at
            // depth 0.
            char quote = 0;
            char last = 0;
            size_t j = i + 1;
            for (; j < n; ++j) {
                char c = s[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                    last = c;
                }
            }
            // An empty element ("<a/>") is one level deeper than its parent, but holds nothing.
            if (depth + 1 > deepest) deepest = depth + 1;
            if (last != '/') ++depth;
            // An unterminated tag leaves j = n, so i = n + 1 ends the loop.
            i = j + 1;
        }
    }
    return deepest;
}

Gf_Error* Pdf_XfaPackage::load(Pdf_File* file, Gf_ObjectR xfa) {
    root = nullptr;
    templ = nullptr;
    interactiveForms = false;
    doc.clear();
    text.clear();

    if (Gf_Error* e = file->resolveInPlace(xfa)) return e;
    if (!xfa.isType(GF_ARRAY)) return GF_ERROR("Syntax Error: XFA entry is not an array of packets");
    Gf_Buffer* joined = nullptr;
    pdf_JoinXfaPackets(xfa, file, &joined);  // a broken packet leaves the packets before it
    Gf_BufferRef hold(joined);
    if (joined) text.assign(joined->rp, joined->wp);
    // rapidxml parses NUL-terminated text in place; an empty join still leaves the single NUL, and
    // length excludes it.
    text.push_back(0);
    size_t length = text.size() - 1;

    // The nesting is checked before parsing so that deep text never reaches the recursive parser.
    if (pdf_XmlNestingDepth(text.data(), length) > kMaxDepth)
        return GF_ERROR("Syntax Error: XFA elements nested too deeply");
    try {
        doc.parse<rapidxml::parse_default>(text.data());
    } catch (const rapidxml::parse_error& ex) {
        // The byte offset of the failure, or -1 when the parser gives no position.
        long at = ex.where<char>() ? static_cast<long>(ex.where<char>() - text.data()) : -1;
        doc.clear();
        return GF_ERROR("Syntax Error: XFA package does not parse: %s at byte %ld", ex.what(), at);
    } catch (const std::bad_alloc&) {
        doc.clear();
        return gf_outOfMemory;
    }

    root = doc.first_node();
    if (!root) return GF_ERROR("Syntax Error: XFA package has no root element");
    // The name length is 8 and the match is case-sensitive.
    templ = root->first_node("template", 8, true);
    if (!templ) return GF_ERROR("Syntax Error: XFA package has no template element");
    rapidxml::xml_attribute<char>* profile = templ->first_attribute("baseProfile", 11, true);
    // Only the exact 16-byte value counts; a longer value or a prefix does not.
    if (profile && profile->value_size() == 16 && std::memcmp(profile->value(), "interactiveForms", 16) == 0)
        interactiveForms = true;
    return nullptr;
}
