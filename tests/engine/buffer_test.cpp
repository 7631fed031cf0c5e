/*
 * Tests the reference-counted byte buffer: creating it over fresh or caller-owned memory, growing,
 * trimming, compacting, and keeping and dropping references. Each test makes a buffer with
 * gf_NewBuffer or gf_NewBufferWithData, both of which return null on success, then moves rp and wp
 * by hand. It then checks where base, rp, wp and end lie after the call. Every buffer is dropped
 * once more than it was kept, which takes refs from its starting 1 down to zero.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/buffer.h"

namespace {

TEST(Buffer, NewBufferIsEmptyAndOwned) {
    Gf_Buffer* b = nullptr;
    ASSERT_EQ(gf_NewBuffer(&b, 16), nullptr);
    EXPECT_EQ(b->refs, 1);
    EXPECT_EQ(b->ownsMemory, 1);
    EXPECT_EQ(b->rp, b->base);
    EXPECT_EQ(b->wp, b->base);
    EXPECT_EQ(b->capacity(), 16u);
    EXPECT_EQ(b->eof, 0);
    // Keeping raises refs from 1 to 2, so the two drops below are both needed to release it.
    gf_KeepBuffer(b);
    EXPECT_EQ(b->refs, 2);
    gf_DropBuffer(b);
    gf_DropBuffer(b);
}

TEST(Buffer, GrowKeepsPositions) {
    Gf_Buffer* b = nullptr;
    ASSERT_EQ(gf_NewBuffer(&b, 8), nullptr);
    std::memcpy(b->base, "01234567", 8);
    b->rp = b->base + 5;
    b->wp = b->base + 8;
    // Growing goes from 8 to 16 bytes here. rp and wp are compared as offsets from the new base
    // because the memory may have moved.
    ASSERT_EQ(gf_GrowBuffer(b), nullptr);
    EXPECT_EQ(b->capacity(), 16u);
    EXPECT_EQ(b->rp, b->base + 5);
    EXPECT_EQ(b->wp, b->base + 8);
    EXPECT_EQ(std::memcmp(b->rp, "567", 3), 0);
    gf_DropBuffer(b);
}

TEST(Buffer, TrimKeepsTheBytesAndGivesBackTheRest) {
    Gf_Buffer* b = nullptr;
    ASSERT_EQ(gf_NewBuffer(&b, 64), nullptr);
    std::memcpy(b->base, "0123456789", 10);
    b->rp = b->base + 3;
    b->wp = b->base + 10;
    // Trimming shrinks the capacity to wp minus base, here 10. The read bytes before rp are kept
    // as well as the unread ones.
    gf_TrimBuffer(b);
    EXPECT_EQ(b->capacity(), 10u);
    EXPECT_EQ(b->rp, b->base + 3);
    EXPECT_EQ(b->wp, b->end);
    EXPECT_EQ(std::memcmp(b->base, "0123456789", 10), 0);
    // Nothing written: the buffer stays as it is rather than losing its memory.
    Gf_Buffer* empty = nullptr;
    ASSERT_EQ(gf_NewBuffer(&empty, 8), nullptr);
    gf_TrimBuffer(empty);
    EXPECT_EQ(empty->capacity(), 8u);
    // Memory the caller owns is never reallocated.
    unsigned char caller[8] = {1, 2, 3};
    Gf_Buffer* borrowed = nullptr;
    ASSERT_EQ(gf_NewBufferWithData(&borrowed, caller, 8), nullptr);
    borrowed->wp = borrowed->base + 3;
    gf_TrimBuffer(borrowed);
    EXPECT_EQ(borrowed->base, caller);
    EXPECT_EQ(borrowed->capacity(), 8u);
    gf_DropBuffer(borrowed);
    gf_DropBuffer(empty);
    gf_DropBuffer(b);
}

// A plain doubling of 0 would still be 0, so the test only asks that growing yields some room.
TEST(Buffer, ZeroCapacityStillGrows) {
    Gf_Buffer* b = nullptr;
    ASSERT_EQ(gf_NewBuffer(&b, 0), nullptr);
    EXPECT_EQ(b->capacity(), 0u);
    ASSERT_EQ(gf_GrowBuffer(b), nullptr);
    EXPECT_GT(b->capacity(), 0u);
    gf_DropBuffer(b);
}

TEST(Buffer, CompactMovesUnreadBytes) {
    Gf_Buffer* b = nullptr;
    ASSERT_EQ(gf_NewBuffer(&b, 8), nullptr);
    std::memcpy(b->base, "abcdef", 6);
    b->wp = b->base + 6;
    b->rp = b->base + 4;
    // The two unread bytes "ef" at offsets 4 and 5 move to the front, so rp becomes base and wp
    // becomes base + 2.
    gf_CompactBuffer(b);
    EXPECT_EQ(b->rp, b->base);
    EXPECT_EQ(b->wp, b->base + 2);
    EXPECT_EQ(std::memcmp(b->base, "ef", 2), 0);
    // With everything read, compacting leaves an empty buffer whose room is the whole capacity of
    // 8.
    b->rp = b->wp;
    gf_CompactBuffer(b);
    EXPECT_EQ(b->rp, b->base);
    EXPECT_EQ(b->wp, b->base);
    EXPECT_EQ(b->room(), 8u);
    gf_DropBuffer(b);
}

TEST(Buffer, CallerMemoryIsNeitherCopiedNorFreed) {
    unsigned char data[4] = {1, 2, 3, 4};
    Gf_Buffer* b = nullptr;
    ASSERT_EQ(gf_NewBufferWithData(&b, data, 4), nullptr);
    EXPECT_EQ(b->base, data);
    EXPECT_EQ(b->wp, data + 4);
    EXPECT_EQ(b->end, data + 4);
    EXPECT_EQ(b->ownsMemory, 0);
    // A buffer over caller memory cannot be reallocated, so growing reports gf_outOfMemory
    // instead.
    EXPECT_EQ(gf_GrowBuffer(b), gf_outOfMemory);
    gf_DropBuffer(b);  // ASan would report a bad free of the stack array
    EXPECT_EQ(data[3], 4);
}

}  // namespace
