// The recording fake: what the front end's tests rely on when they read its log.
#include <gtest/gtest.h>

#include "viewer/recording_control.h"

using namespace viewer;

// Reads are logged too, by name alone, after the calls that change state; the log keeps the order
// of the calls.
TEST(RecordingControl, RecordsCallsWithTheirDispatchIdentifiers) {
    RecordingControl control;
    control.OpenFile("/tmp/a b.pdf");
    control.PrintDocument(0, 0, "", 0, 0, 0, 0);
    control.SetZoom(1.25f);
    control.SetRotation(270);
    // The getters answer from public fields that a test sets directly, so setting one is not
    // logged.
    control.documentOpen = 1;
    EXPECT_EQ(control.IsDocumentOpen(), 1);
    EXPECT_EQ(control.GetZoom(), 1.25f);
    const std::vector<std::string> expected = {
        "OpenFile(\"/tmp/a b.pdf\")", "PrintDocument(0, 0, \"\", 0, 0, 0, 0)", "SetZoom(1.25)",
        "SetRotation(270)", "IsDocumentOpen", "GetZoom"};
    EXPECT_EQ(control.texts(), expected);
    // The zoom's setter and getter log the same identifier, so first and last match.
    const int ids[] = {0x01, 0x32, 0x0c, 0x20, 0x38, 0x0c};
    for (std::size_t i = 0; i < control.calls().size(); ++i) EXPECT_EQ(control.calls()[i].dispid, ids[i]) << i;
}

TEST(RecordingControl, FiresEventsOnlyToASink) {
    struct Sink : OstrelEvents {
        int page = 0, zoom = 0;
        void OnPageChanged() override { ++page; }
        void OnZoomChanged() override { ++zoom; }
    } sink;
    RecordingControl control;
    control.firePageChanged();  // no sink yet
    control.setEventSink(&sink);
    control.firePageChanged();
    control.fireZoomChanged();
    control.fireZoomChanged();
    // The event fired before a sink was set is dropped rather than kept, so only the later one
    // counts.
    EXPECT_EQ(sink.page, 1);
    EXPECT_EQ(sink.zoom, 2);
    EXPECT_STREQ(kOstrelClsid, "{D4208276-31A2-4ADF-A857-D2919199624D}");
}
