#include "core/notice_scroll.h"

#include <algorithm>

namespace editor {

bool NoticeScroll::down() {
    if (position() >= range_) return false;
    // The last step stops at the range, so that the position the bar shows is the offset's.
    offset_ = -std::min(range_, position() + kStep);
    return true;
}

bool NoticeScroll::up() {
    if (offset_ == 0) return false;
    // A thumb position that is no multiple of the step would otherwise overshoot above 0.
    offset_ = std::min(0, offset_ + kStep);
    return true;
}

bool NoticeScroll::thumb(int position) {
    const int wanted = -std::clamp(position, 0, range_);
    if (wanted == offset_) return false;
    offset_ = wanted;
    return true;
}

bool NoticeScroll::wheel(int rotation) {
    if (rotation < 0) return down();
    if (rotation > 0) return up();
    return false;
}

}  // namespace editor
