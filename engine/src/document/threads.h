// The article threads of a document: for each thread its dictionary and its first bead.
#pragma once

#include <vector>

#include "base/error.h"
#include "objects/object.h"

class Pdf_File;

struct Pdf_Bead {
    Gf_ObjectR page;  // the bead's P entry, unresolved
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int reserved = 0;
};

class Pdf_Thread {
public:
    // Reads the first bead only; the bead chain (N, V) is not followed. A thread without a
    // first bead dictionary, or a bead without a rectangle array, keeps no bead.
    Gf_Error* load(Gf_ObjectR threadDict, Pdf_File* file);

    Gf_ObjectR dict;
    int beadCount = 0;
    std::vector<Pdf_Bead> beads;
    Pdf_File* file = nullptr;
};

class Pdf_Threads {
public:
    Gf_Error* load(Pdf_File* file);

    int count = 0;
    std::vector<Pdf_Thread> threads;
};
