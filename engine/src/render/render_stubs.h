// Stand-ins for the text and mesh drawing of the renderer until the glyph cache, glyph drawing
// and the mesh rasteriser exist. Each keeps the real piece's name and signature and does the
// least: the cache is sized from its budget and stores nothing, text draws nothing (clipping
// text included) and meshes draw nothing.
#pragma once

class Gf_GlyphCache {
public:
    Gf_GlyphCache(unsigned slotCount, int arenaSize);
    ~Gf_GlyphCache();
    Gf_GlyphCache(const Gf_GlyphCache&) = delete;
    Gf_GlyphCache& operator=(const Gf_GlyphCache&) = delete;

    unsigned slotCount;
    int arenaSize;
};
