// Visibility of an optional-content group or membership dictionary for viewing, printing and
// export. The page editor also fills one by hand as the record of the group that it writes.
#pragma once

#include "base/error.h"
#include "objects/object.h"
#include "resources/resource.h"

class Pdf_File;

class Pdf_Properties : public Pdf_Resource {
public:
    Pdf_Properties() { groupName[0] = 0; }
    ~Pdf_Properties() override;

    Gf_Error* load(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR obj, const char* name);
    // A group is visible as the default configuration leaves it: its BaseState, then its ON
    // and OFF arrays.
    Gf_Error* loadOcg(Pdf_File* file, Gf_ObjectR group, Gf_ObjectR groupRef);
    // The group's Usage decides.
    Gf_Error* readOcgDict(Pdf_File* file, Gf_ObjectR group);
    // A membership dictionary: its groups (OCGs: one or an array), each on or off as a group
    // named alone is, joined by its visibility expression VE where it has one, else by its
    // policy P (AllOn, AnyOn, AnyOff, AllOff; AnyOn when absent). A usage its first group
    // states can hide it further.
    Gf_Error* readMembership(Pdf_File* file, Gf_ObjectR membership, Gf_ObjectR groups);

    unsigned char view = 1;
    unsigned char print = 1;
    unsigned char exportFlag = 1;
    char groupName[512];
    Gf_ObjectR ocgs;
    Gf_ObjectR printUsage;
    Gf_ObjectR viewUsage;
    Gf_ObjectR exportUsage;
};
