// Least stand-ins for the page content writer and fonts, kept under their real names until the
// work that builds them replaces this file.
#include "document/later_stubs.h"

#include "document/page.h"
#include "resources/resource.h"

void Pdf_Page::saveContents() {}

// Fonts are not loadable yet: a resource that names one fails to load.
Pdf_ResourceR Pdf_ResourceManager::takeFont(Pdf_File*, const Gf_ObjectR&, const char*) {
    gf_SetError("Pdf_ResourceManager::takeFont", __FILE__, __LINE__, "Syntax Error: fonts cannot be loaded yet");
    return Pdf_ResourceR();
}
