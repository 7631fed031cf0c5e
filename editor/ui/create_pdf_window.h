// Create PDF's window side in wx: the view's save and open as the core does them, and the
// toolkit's busy cursor while the command works.
#pragma once

#include <memory>

#include "core/create_pdf.h"

class wxBusyCursor;

namespace editor::ui {

class WxCreatePdfWindow : public ViewCreatePdfWindow {
public:
    explicit WxCreatePdfWindow(WendmereApp& app);
    ~WxCreatePdfWindow() override;
    void beginWait() override;
    void endWait() override;

private:
    std::unique_ptr<wxBusyCursor> busy_;
};

}  // namespace editor::ui
