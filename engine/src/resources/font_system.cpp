// Installed fonts for CID-keyed fonts that are not embedded.
#include <ft2build.h>
#include FT_FREETYPE_H

#include "resources/font.h"

// Stand-in until the system-font search exists: no installed font is ever found.
Gf_Error* Pdf_Font::loadCidFont(int /*ordering*/, int /*style*/) {
    Gf_Error* e = gf_SetError("Pdf_Font::loadCidFont", __FILE__, __LINE__, "could not find cid font file");
    return gf_CopyError(2, "simsun.ttc", e);
}
