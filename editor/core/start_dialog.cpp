/*
 * Keeps the start dialog's four buttons in one static table and maps points and clicks onto them.
 * StartButtonAt tests each button's picture square and its two painted text rectangles in table
 * order. StartButtonClicked sends the button's command to the frame, then reads the application's
 * cancel flag to decide whether the dialog closes.
 */
#include "core/start_dialog.h"

#include "core/app.h"
#include "core/app_strings.h"
#include "core/commands.h"
#include "core/main_frame.h"
#include "core/merge_dialog.h"

namespace editor {

const std::array<StartButton, 4>& StartButtons() {
    // A function-local static is built once on first use, so the indices StartButtonAt returns
    // always refer to the same entries. Fields run: control id, command, four bitmap ids, x, y,
    // title, title rectangle, description, description rectangle.
    static const std::array<StartButton, 4> buttons{{
        {1013, ID_FILE_OPEN, 177, 176, 175, 174, 9, 274, kStrOpenPdf, {83, 282, 243, 302}, kStrOpenPdfText,
         {83, 302, 250, 352}},
        {1014, ID_CREATE_PDF, 189, 188, 187, 190, 269, 274, kStrCreatePdf, {343, 282, 503, 302}, kStrCreatePdfText,
         {343, 302, 530, 352}},
        {1015, ID_BULK_CONVERSION, 185, 184, 183, 186, 9, 349, kStrBatchConversion, {83, 357, 243, 377},
         kStrBatchConversionText, {83, 377, 250, 427}},
        {1018, ID_MERGE_PDF, 181, 179, 178, 182, 269, 349, kStrMergePdf, {343, 357, 503, 377}, kStrMergePdfText,
         {343, 377, 530, 427}},
    }};
    return buttons;
}

int StartButtonAt(int x, int y) {
    // Rectangles are half-open: a picture at x 9 covers x 9 to 70, and x 71 is outside.
    const auto inside = [x, y](const PixelRect& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    const auto& buttons = StartButtons();
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
        const StartButton& b = buttons[i];
        const PixelRect picture{b.x, b.y, b.x + kStartButtonSize, b.y + kStartButtonSize};
        // The first button in table order that contains the point wins.
        if (inside(picture) || inside(b.titleRect) || inside(b.descriptionRect)) return i;
    }
    return -1;
}

bool StartButtonClicked(const StartButton& button, CMainFrame& frame, WendmereApp& app) {
    frame.OnCmdMsg(button.command);
    // True only when the command left the cancel flag clear.
    return !app.IsCancelled();
}

}  // namespace editor
