#include "core/bitmap_choice.h"

namespace editor {

ButtonBitmap ChooseButtonBitmap(const ButtonBitmapState& s) {
    ButtonBitmap choice = ButtonBitmap::Normal;
    if (s.hover && s.hasHover) choice = ButtonBitmap::Hover;
    // The later checks replace the earlier choice, in the order the button draws: pressed
    // over hover, disabled only when not pressed.
    if (s.pressed && s.hasPressed) choice = ButtonBitmap::Pressed;
    else if (s.disabled && s.hasDisabled) choice = ButtonBitmap::Disabled;
    return choice;
}

}  // namespace editor
