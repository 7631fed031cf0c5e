/*
 * Finds the catalog through the trailer's Root, then its OCProperties, and keeps handles to the D
 * configuration and OCGs list, plus D's AS, ListMode and Order entries.
 */
#include "document/ocgproperty.h"

#include "document/docutil.h"
#include "file/file.h"

using pdfdoc::dictGet;
using pdfdoc::present;

Gf_Error* Pdf_OcgProperty::load(Pdf_File* f) {
    file = f;
    Gf_ObjectR root = dictGet(f->getTrailer(), "Root");
    if (!present(root)) return GF_ERROR("Root not found.");
    root = f->resolve(root);
    if (!root.isType(GF_DICT)) return GF_ERROR("Catalog not found.");

    Gf_ObjectR props = root.getItem("OCProperties");
    if (!present(props)) return GF_ERROR("OCProperties not found.");
    props = f->resolve(props);
    if (!props.isType(GF_DICT)) return GF_ERROR("OCProperties Dict not found.");

    // D and OCGs are kept as the dictionary holds them, possibly as references; D is resolved only
    // into a local, to read its entries.
    D = props.getItem("D");
    if (!present(D)) return GF_ERROR("OCProperties' D entry not found.");
    OCGs = props.getItem("OCGs");
    if (!present(OCGs)) return GF_ERROR("OCProperties' OCGs entry not found.");

    Gf_ObjectR d = f->resolve(D);
    if (!d.isType(GF_DICT)) return GF_ERROR("OCProperties' D Dict not found.");
    AS = d.getItem("AS");
    ListMode = d.getItem("ListMode");
    Order = d.getItem("Order");
    return nullptr;
}
