// The pixmap record, its counting, the job runner, mask multiplication, placed copies and the
// corner transform.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/jobs.h"
#include "render/pixmap.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const Gf_Pixmap* p) { return Bytes(p->samples, p->samples + p->size()); }

void expectIRect(const Gf_IRect& r, int x0, int y0, int x1, int y1) {
    EXPECT_EQ(r.x0, x0);
    EXPECT_EQ(r.y0, y0);
    EXPECT_EQ(r.x1, x1);
    EXPECT_EQ(r.y1, y1);
}

TEST(Pixmap, ConstructionFromPositionAndFromBox) {
    Gf_PixmapRef a;
    ASSERT_EQ(gf_NewPixmap(a.out(), -5, 7, 10, 3, 4), nullptr);
    EXPECT_EQ(a->refs, 1);
    EXPECT_TRUE(a->ownsData);
    EXPECT_EQ(a->size(), 10u * 3 * 4);
    EXPECT_EQ(a->stride(), 40u);
    expectIRect(a->extent(), -5, 7, 5, 10);

    // The box's first corner is the position, the absolute differences the size.
    struct Case {
        int x0, y0, x1, y1;
        int x, y, w, h;
    };
    for (Case c : {Case{2, 3, 12, 8, 2, 3, 10, 5}, Case{12, 8, 2, 3, 12, 8, 10, 5}, Case{4, 4, 4, 9, 4, 4, 0, 5}}) {
        Gf_PixmapRef b;
        ASSERT_EQ(gf_NewPixmapBox(b.out(), c.x0, c.y0, c.x1, c.y1, 1), nullptr);
        EXPECT_EQ(b->x, c.x);
        EXPECT_EQ(b->y, c.y);
        EXPECT_EQ(b->width, c.w);
        EXPECT_EQ(b->height, c.h);
        EXPECT_NE(b->samples, nullptr);
    }

    // Held by value: the samples go with the record.
    Gf_Pixmap v;
    ASSERT_EQ(v.createBox(0, 0, 16, 16, 1), nullptr);
    v.clear(0x1ff);  // the value's low 8 bits
    EXPECT_EQ(bytesOf(&v), Bytes(256, 0xff));
}

TEST(Pixmap, KeepAndDropCount) {
    Gf_Pixmap* p = nullptr;
    ASSERT_EQ(gf_NewPixmap(&p, 0, 0, 2, 2, 1), nullptr);
    EXPECT_EQ(gf_KeepPixmap(p), p);
    EXPECT_EQ(p->refs, 2);
    gf_DropPixmap(p);
    EXPECT_EQ(p->refs, 1);
    gf_DropPixmap(p);  // frees it; the sanitizer build reports a leak otherwise
    EXPECT_EQ(gf_KeepPixmap(nullptr), nullptr);
    gf_DropPixmap(nullptr);
}

TEST(Pixmap, WrappedSamplesAreNotOwnedNorCounted) {
    unsigned char data[12] = {};
    {
        Gf_Pixmap view(data, 3, 4, 3, 2, 2);
        EXPECT_EQ(view.refs, -1);
        EXPECT_FALSE(view.ownsData);
        expectIRect(view.extent(), 3, 4, 6, 6);
        view.clear(9);
        // Keeping or dropping a view changes nothing and frees nothing.
        EXPECT_EQ(gf_KeepPixmap(&view), &view);
        gf_DropPixmap(&view);
        gf_DropPixmap(&view);
        EXPECT_EQ(view.refs, -1);
        EXPECT_EQ(view.samples, data);
    }
    EXPECT_EQ(Bytes(data, data + 12), Bytes(12, 9));
}

TEST(Pixmap, DroppingARecordHeldByValueLeavesItToItsScope) {
    Gf_Pixmap v;
    ASSERT_EQ(v.create(0, 0, 4, 4, 1), nullptr);
    gf_DropPixmap(&v);  // count 0: a record on the stack is not deleted
    EXPECT_NE(v.samples, nullptr);
    v.clear(1);
}

struct JobRecord {
    int index;
    int* order;
    int* calls;
    char pad[13];  // records are stepped by their size, not by a pointer's
};

int recordJob(void* r) {
    auto* rec = static_cast<JobRecord*>(r);
    rec->order[(*rec->calls)++] = rec->index;
    return rec->index * 10;
}

TEST(Jobs, RunInOrderAndReturnTheLastResult) {
    int order[4] = {-1, -1, -1, -1};
    int calls = 0;
    JobRecord records[4];
    for (int i = 0; i < 4; ++i) records[i] = JobRecord{i, order, &calls, {}};
    EXPECT_EQ(gf_RunJobs(recordJob, records, sizeof(JobRecord), 4), 30);
    EXPECT_EQ(calls, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(order[i], i);
    calls = 0;
    EXPECT_EQ(gf_RunJobs(recordJob, records, sizeof(JobRecord), 0), 0);
    EXPECT_EQ(calls, 0);
}

TEST(PixmapMask, MultipliesOverTheOverlapOnly) {
    // (m, p) -> p'
    const unsigned char cases[][3] = {{0, 200, 0}, {255, 255, 255}, {255, 0, 0}, {128, 128, 64}, {200, 77, 60}, {1, 255, 1}};
    const int count = static_cast<int>(sizeof cases / sizeof cases[0]);
    // The pixmap is one column wider on each side than the mask.
    Gf_PixmapRef mask, pix;
    ASSERT_EQ(gf_NewPixmap(mask.out(), 1, 0, count, 1, 1), nullptr);
    ASSERT_EQ(gf_NewPixmap(pix.out(), 0, 0, count + 2, 1, 1), nullptr);
    pix->samples[0] = 33;
    pix->samples[count + 1] = 44;
    for (int i = 0; i < count; ++i) {
        mask->samples[i] = cases[i][0];
        pix->samples[i + 1] = cases[i][1];
    }
    gf_ApplyMaskPixmap(mask.get(), pix.get());
    EXPECT_EQ(pix->samples[0], 33);
    EXPECT_EQ(pix->samples[count + 1], 44);
    for (int i = 0; i < count; ++i) EXPECT_EQ(pix->samples[i + 1], cases[i][2]) << i;

    // Masks and pixmaps of other component counts are left as they are.
    Gf_PixmapRef four;
    ASSERT_EQ(gf_NewPixmap(four.out(), 0, 0, 2, 1, 4), nullptr);
    four->clear(200);
    gf_ApplyMaskPixmap(mask.get(), four.get());
    EXPECT_EQ(bytesOf(four.get()), Bytes(8, 200));
}

TEST(PixmapCopy, PlacesTheSourceClippedToTheDestination) {
    // A 3x3 source numbered 1..9 at (10, 10), copied into a 4x4 destination at (0, 0).
    Gf_PixmapRef src, dst;
    ASSERT_EQ(gf_NewPixmap(src.out(), 10, 10, 3, 3, 1), nullptr);
    ASSERT_EQ(gf_NewPixmap(dst.out(), 0, 0, 4, 4, 1), nullptr);
    for (int i = 0; i < 9; ++i) src->samples[i] = static_cast<unsigned char>(i + 1);
    struct Case {
        int dx, dy;
        const char* want;  // the destination's 16 bytes, '.' for untouched (0)
    };
    const Case cases[] = {
        {-10, -10, "123.456.789....."},
        {-9, -9, ".....123.456.789"},
        {-12, -11, "6...9..........."},  // source sticks out left and up
        {-8, -10, "..12..45..78...."},       // sticks out right
        {-10, -7, "............123."},        // only its first row is inside
        {-20, -10, "................"},      // wholly outside
    };
    for (const Case& c : cases) {
        dst->clear(0);
        gf_CopyPixmapAt(src.get(), dst.get(), c.dx, c.dy);
        std::string got;
        for (size_t i = 0; i < 16; ++i) got += dst->samples[i] ? char('0' + dst->samples[i]) : '.';
        EXPECT_EQ(got, std::string(c.want, 16)) << c.dx << "," << c.dy;
    }

    // Pixels are copied whole, with all their components; nothing is blended.
    Gf_PixmapRef s4, d4;
    ASSERT_EQ(gf_NewPixmap(s4.out(), 0, 0, 2, 1, 4), nullptr);
    ASSERT_EQ(gf_NewPixmap(d4.out(), 0, 0, 3, 1, 4), nullptr);
    const Bytes px = {0, 1, 2, 3, 128, 5, 6, 7};
    std::memcpy(s4->samples, px.data(), px.size());
    d4->clear(255);
    gf_CopyPixmapAt(s4.get(), d4.get(), 1, 0);
    EXPECT_EQ(bytesOf(d4.get()), (Bytes{255, 255, 255, 255, 0, 1, 2, 3, 128, 5, 6, 7}));

    // Different pixel sizes cannot be copied byte for byte: nothing is copied.
    Gf_PixmapRef d1;
    ASSERT_EQ(gf_NewPixmap(d1.out(), 0, 0, 8, 1, 1), nullptr);
    d1->clear(9);
    gf_CopyPixmapAt(s4.get(), d1.get(), 0, 0);
    EXPECT_EQ(bytesOf(d1.get()), Bytes(8, 9));
}

TEST(PixmapCorners, MapsTwoCornersAndRoundsTowardsZero) {
    struct Case {
        Gf_IRect box;
        Gf_Matrix m;
        Gf_IRect want;
    };
    const Case cases[] = {
        // Adding 0.5 and truncating towards zero moves negative whole numbers up by one.
        {{0, 0, 10, 20}, Gf_Matrix(2, 0, 0, 3, 5, -7), {5, -6, 25, 53}},
        // Mirrored: min and max of the two images.
        {{0, 0, 10, 20}, Gf_Matrix(-1, 0, 0, -1, 0, 0), {-9, -19, 0, 0}},
        // + 0.5 then truncation towards zero: 1.4 -> 1, 1.6 -> 2, -1.4 -> 0, -1.6 -> -1.
        {{1, 1, 2, 2}, Gf_Matrix(1.4, 0, 0, 0.8, 0, 0), {1, 1, 3, 2}},
        {{-1, -2, 1, 1}, Gf_Matrix(1.4, 0, 0, 0.8, 0, 0), {0, -1, 1, 1}},
        // A 90-degree rotation keeps boxes axis-aligned.
        {{0, 0, 4, 2}, Gf_Matrix(0, 1, -1, 0, 0, 0), {-1, 0, 0, 4}},
        // Only the two corners are mapped: under a shear the other two fall outside.
        {{0, 0, 10, 10}, Gf_Matrix(1, 0, -1, 1, 0, 0), {0, 0, 0, 10}},
    };
    for (const Case& c : cases) {
        Gf_IRect r = gf_TransformIRectCorners(c.box, c.m);
        expectIRect(r, c.want.x0, c.want.y0, c.want.x1, c.want.y1);
    }
}

}  // namespace
