// The main frame's dialogs: the notice, start, merge and About dialogs.
#pragma once

#include <memory>

#include "core/app.h"
#include "core/main_frame.h"
#include "core/prompts.h"
#include "platform/registry.h"

class wxWindow;

namespace editor::ui {

std::unique_ptr<FrameDialogs> MakeFrameDialogs(wxWindow& frame, WendmereApp& app, const platform::Registry& registry,
                                               Prompts& prompts);

}  // namespace editor::ui
