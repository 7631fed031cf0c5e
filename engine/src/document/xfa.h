// The XFA form package of a document: the packets of the AcroForm's XFA array joined and parsed
// as one XML document.
#pragma once

#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "base/buffer.h"
#include "base/error.h"
#include "objects/object.h"

class Pdf_File;

class Pdf_XfaPackage {
public:
    // Elements nested deeper than this are refused before parsing: the parser descends by
    // recursion.
    static constexpr int kMaxDepth = 256;

    Pdf_XfaPackage() = default;
    Pdf_XfaPackage(const Pdf_XfaPackage&) = delete;
    Pdf_XfaPackage& operator=(const Pdf_XfaPackage&) = delete;

    // xfa is the AcroForm's XFA entry. A single stream, XML that does not parse, and a package
    // without a root or a template element all end the load with an error.
    Gf_Error* load(Pdf_File* file, Gf_ObjectR xfa);

    // The joined packets as UTF-8 text ending in a NUL; the parsed nodes point into it, so it
    // lives as long as the package.
    std::vector<char> text;
    rapidxml::xml_document<char> doc;
    rapidxml::xml_node<char>* root = nullptr;
    rapidxml::xml_node<char>* templ = nullptr;
    bool interactiveForms = false;
};

// Appends the decoded streams of the name and stream pairs of xfaArray, in order, into a new
// buffer. A packet that cannot be loaded ends the joining with its error; *out then holds what
// was joined before it.
Gf_Error* pdf_JoinXfaPackets(Gf_ObjectR xfaArray, Pdf_File* file, Gf_Buffer** out);

// The deepest element nesting of XML text, as the parser would descend; used to refuse text
// that would exhaust the stack.
int pdf_XmlNestingDepth(const char* text, size_t length);
