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
    ASSERT_EQ(gf_GrowBuffer(b), nullptr);
    EXPECT_EQ(b->capacity(), 16u);
    EXPECT_EQ(b->rp, b->base + 5);
    EXPECT_EQ(b->wp, b->base + 8);
    EXPECT_EQ(std::memcmp(b->rp, "567", 3), 0);
    gf_DropBuffer(b);
}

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
    gf_CompactBuffer(b);
    EXPECT_EQ(b->rp, b->base);
    EXPECT_EQ(b->wp, b->base + 2);
    EXPECT_EQ(std::memcmp(b->base, "ef", 2), 0);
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
    EXPECT_EQ(gf_GrowBuffer(b), gf_outOfMemory);
    gf_DropBuffer(b);  // ASan would report a bad free of the stack array
    EXPECT_EQ(data[3], 4);
}

}  // namespace
