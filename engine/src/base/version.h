#pragma once

// The engine's version text, set by the build from the project version.
const char* gf_EngineVersion();
