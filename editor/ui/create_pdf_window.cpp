/*
 * Gives the core's Create PDF view a wx busy cursor that lasts from beginWait until endWait resets
 * it.
 */
#include "ui/create_pdf_window.h"

#include <wx/utils.h>

namespace editor::ui {

WxCreatePdfWindow::WxCreatePdfWindow(WendmereApp& app) : ViewCreatePdfWindow(app) {}
WxCreatePdfWindow::~WxCreatePdfWindow() = default;

void WxCreatePdfWindow::beginWait() { busy_ = std::make_unique<wxBusyCursor>(); }
void WxCreatePdfWindow::endWait() { busy_.reset(); }

}  // namespace editor::ui
