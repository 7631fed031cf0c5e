// Stand-ins for engine pieces that later work builds. Each keeps the name of the real piece and
// does the least that keeps pages loadable; the real ones replace this file.
#pragma once

#include "content/interpret.h"
