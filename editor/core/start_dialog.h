// The start dialog's logic: its four buttons with their commands, pictures and painted texts,
// and what a click does (the command goes to the main frame; the dialog closes only when the
// command did not leave the start-up cancel flag set).
#pragma once

#include <array>

namespace editor {

class CMainFrame;
class WendmereApp;

// String table texts of the start and notice dialogs.
constexpr const char* kStrOpenPdf = "Open PDF";                                                   // 111
constexpr const char* kStrCreatePdf = "Create PDF";                                               // 112
constexpr const char* kStrBatchConversion = "Batch conversion";                                   // 113
constexpr const char* kStrMergePdf = "Merge PDF";                                                 // 114
constexpr const char* kStrStartFontFace = "Verdana";                                              // 115
constexpr const char* kStrOpenPdfText = "Open PDF document.";                                     // 116
constexpr const char* kStrNoticeTitle = "Folivant Tessaly Introduction";                          // 117
constexpr const char* kStrNoticeScrollRange = "295";                                              // 118
constexpr const char* kStrStartFontHeight = "13";                                                 // 119
constexpr const char* kStrCreatePdfText = "Create a new PDF document.";                           // 191
constexpr const char* kStrBatchConversionText = "Simultaneously convert \nmultiple files to PDF file.";  // 192
constexpr const char* kStrMergePdfText = "Merge multiple PDF files \ninto a new PDF file.";        // 193

constexpr const char* kStrStartTitle = "Start";

struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

struct StartButton {
    int id;       // the button's control id
    int command;  // sent to the main frame
    // Bitmap ids: normal, selected (pressed), disabled, hover.
    int normal, selected, disabled, hover;
    int x, y;  // 62 x 62 pixels
    const char* title;
    PixelRect titleRect;
    const char* description;  // line breaks at "\n" only
    PixelRect descriptionRect;
};

constexpr int kStartButtonSize = 62;
constexpr int kStartDialogWidth = 554;
constexpr int kStartDialogHeight = 464;
constexpr int kStartPictureId = 152;
constexpr PixelRect kStartPictureRect{9, 9, 9 + 530, 9 + 250};
constexpr unsigned kStartBackground = 0xF0F0F0;  // as 0xRRGGBB

// Open PDF, Create PDF, Batch conversion, Merge PDF, in that order.
const std::array<StartButton, 4>& StartButtons();

// The start button (index into StartButtons()) that the dialog's point x, y belongs to: its
// picture, its painted title or its painted description; -1 for none. A button is all three,
// so that a click on its words acts as one on its picture.
int StartButtonAt(int x, int y);

// A click on a start button: the command goes to the frame and is carried out before this
// returns. True when the dialog closes (the cancel flag is clear afterwards).
bool StartButtonClicked(const StartButton& button, CMainFrame& frame, WendmereApp& app);

}  // namespace editor
