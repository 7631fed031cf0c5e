// The merge window used by hand under a window manager: the real pointer clicks into its
// controls and the real keyboard types into them, and the merge runs on generated files.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../viewer/sample_pdf.h"
#include "core/merge_dialog.h"
#include "gui_support.h"
#include "paths.h"
#include "ui/merge_window.h"
#include "wm_fixture.h"
#include "wm_support.h"

using namespace editor;

namespace {

namespace fs = std::filesystem;
using wmtest::UnderWindowManager;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new wxtest::Environment("editor_wm_tests"));

// A generated file of text pages in the test's folder.
std::string textFile(const std::string& dir, const std::string& label, int pages) {
    const std::string path = dir + "/" + label + ".pdf";
    testpaths::writeFile(path, viewertest::textPdf(label, pages));
    return path;
}

TEST_F(UnderWindowManager, TheMergeWindowTakesTheOutputPathFromTheKeyboard) {
    ASSERT_TRUE(start({textFile(dir, "shown", 1)}));
    const std::string typed = dir + "/typed.pdf";
    whenShown<ui::MergeDialog>([&](ui::MergeDialog* dialog) {
        wmtest::clickCentre(dialog->outputEdit());
        EXPECT_EQ(wxWindow::FindFocus(), dialog->outputEdit());
        wmtest::key("ctrl+a");
        wmtest::type(typed);
        EXPECT_EQ(dialog->outputEdit()->GetValue().utf8_string(), typed);
        wxtest::screenshot(dialog, "wm-merge-output-typed.png");
        dialog->EndModal(wxID_CANCEL);
    });
    command(ID_MERGE_PDF);
    EXPECT_TRUE(ran);
}

}  // namespace
