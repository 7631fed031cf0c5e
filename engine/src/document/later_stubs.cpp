// Least stand-in for the page content writer, kept under its real name until the work that
// builds it replaces this file.
#include "document/later_stubs.h"

#include "document/page.h"

void Pdf_Page::saveContents() {}
