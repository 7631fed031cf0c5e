// Paths on AGG: a path node's segments are handed to AGG's path storage, transformed to the
// device, flattened, dashed and stroked by AGG's own converters, and rasterised by its
// anti-aliased scanline rasteriser into a pixmap.
#pragma once

#include <vector>

#include <agg_path_storage.h>

#include "base/geometry.h"
#include "render/pixmap.h"

class Gf_PathNode;

using Gf_AggPath = agg::path_storage;

// Device coordinates are pinned to this range before they reach AGG: its cells are integers
// and its curve subdivision grows with the span of a curve.
constexpr double kGfAggCoordLimit = 16777216.0;  // 2^24
// Strokes that would need more dashes than this are drawn solid.
constexpr double kGfMaxDashes = 1e6;
// No stroke is drawn thinner than this many device pixels.
constexpr double kGfMinLineWidth = 0.65;

// Adds the sub-paths that can reach the clip box (widened by 10 device units), in user space,
// with the rectangles of re widened to leastSide device pixels (Gf_PathNode::drawnPath).
void gf_PathToAgg(const Gf_PathNode* path, const Gf_Matrix& m, const Gf_IRect& clip, Gf_AggPath& storage,
                  double leastSide = kGfMinLineWidth);
// Adds the segments of values between first and end (exclusive).
void gf_AddPathSegmentsToAgg(Gf_AggPath& storage, const std::vector<double>& values, size_t first, size_t end);
// Adds the segments that can reach the clip box, for stroking.
void gf_StrokePathToAgg(const Gf_PathNode* path, const Gf_Matrix& m, const Gf_IRect& clip, Gf_AggPath& storage,
                        double leastSide = kGfMinLineWidth);
// Fills the path into target within box, through the mask's first component when there is
// one. colour is one byte for a one-component target, else alpha, red, green, blue.
void gf_RasterizePath(Gf_Pixmap* target, const Gf_Pixmap* mask, const Gf_PathNode* path, const Gf_Matrix& m,
                      Gf_IRect box, const unsigned char* colour, int blend, double leastSide = kGfMinLineWidth);
// As gf_RasterizePath with the fill rule given.
void gf_RasterizePathRule(Gf_Pixmap* target, const Gf_Pixmap* mask, const Gf_PathNode* path, const Gf_Matrix& m,
                          Gf_IRect box, const unsigned char* colour, int blend, bool evenOdd,
                          double leastSide = kGfMinLineWidth);

// True when the path as drawn under m is exactly one axis-aligned rectangle: one move, three or
// four lines whose edges each keep x or y, an optional close.
bool gf_PathIsSingleRectangle(const Gf_PathNode* path, const Gf_Matrix& m, double leastSide = kGfMinLineWidth);
