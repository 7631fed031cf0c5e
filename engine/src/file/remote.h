// The remote object source of an open file. No operation of the system attaches one: every
// file keeps it inactive, and the hooks that consult it do nothing.
#pragma once

#include <cstdio>

class Pdf_RemoteSource {
public:
    bool isActive() const { return active != 0; }

    // 1 when the object was fetched before, 0 on success, -1 on failure. Without an attached
    // peer nothing can be fetched.
    int GetObject(int number, int generation);
    // 0 on success, -1 on failure.
    int GetPageTree();

    unsigned char active = 0;
    int socket = -1;
    unsigned char* fetched = nullptr;  // one flag per object number once a peer is attached
    FILE* cacheFile = nullptr;
};
