// The word a display-tree node kind is shown by, in the driver's tree comparison and the tests'
// tree shapes alike.
#pragma once

const char* gf_NodeKindName(int kind);
