// Writing a page's display tree back as its content: the page answers the writer's questions
// from its own Resources, and names fonts that are not there yet as page editing names new
// resources.
#pragma once

#include <map>
#include <string>

#include "render/content_writer.h"

class Pdf_Page;

class Pdf_PageWriteContext : public Pdf_WriteContext {
public:
    explicit Pdf_PageWriteContext(Pdf_Page* page) : page_(page) {}

    // The name Tf used when the Font resources hold it; else the name under which they hold the
    // font object; else (a font set by an ExtGState) the font is added under a fresh name.
    Gf_Error* fontName(const Pdf_TextState& text, std::string* name) override;
    int patternComponents(const std::string& colorSpaceName) override;

private:
    Pdf_Page* page_;
    std::map<const Pdf_Resource*, std::string> fontNames_;
    std::map<std::string, int> components_;
};
