// The notice pane's scrolling: the offset at which its text is drawn (0 or negative, the
// negative of the scroll position), moved in steps of 10 pixels within the pane's range.
#pragma once

namespace editor {

class NoticeScroll {
public:
    static constexpr int kStep = 10;

    // range: the largest scroll position (the text of string 118).
    explicit NoticeScroll(int range) : range_(range < 0 ? 0 : range) {}

    int range() const { return range_; }
    int offset() const { return offset_; }
    int position() const { return -offset_; }

    // Each returns whether the offset changed (the pane is then redrawn).
    // Line or page down: one step, while the position has not reached the range.
    bool down();
    // Line or page up: one step, while the offset is not 0; never above 0.
    bool up();
    // The thumb dragged to position (kept within 0 and the range).
    bool thumb(int position);
    // The wheel: turned towards the user (negative rotation) pages down; turned away steps up.
    bool wheel(int rotation);

private:
    int range_;
    int offset_ = 0;
};

}  // namespace editor
