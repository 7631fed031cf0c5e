// Which picture an image button shows: the normal one, replaced by the hover picture while the
// pointer is over the button, by the pressed one while it is pressed, or else by the disabled one
// while it is disabled; each only when the button has that picture.
#pragma once

namespace editor {

enum class ButtonBitmap { Normal, Hover, Pressed, Disabled };

struct ButtonBitmapState {
    bool hover = false;
    bool pressed = false;
    bool disabled = false;
    bool hasHover = false;
    bool hasPressed = false;
    bool hasDisabled = false;
};

ButtonBitmap ChooseButtonBitmap(const ButtonBitmapState& state);

// The colour that image buttons leave transparent, as 0xRRGGBB.
constexpr unsigned kButtonTransparent = 0xFF00FF;

}  // namespace editor
