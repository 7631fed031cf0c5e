/*
 * Provides helpers for GUI tests: build-folder paths, an event pump, window screenshots with
 * colour counting, and a modal dialog hook that records message boxes and file dialogs and answers
 * them from queues the test fills.
 */
#include "gui_support.h"

#include <filesystem>
#include <set>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "paths.h"

namespace wxtest {

namespace {

std::string buildFolder(const char* name) {
    // The folder sits beside the binary folder; creation errors are ignored through ec, and
    // weakly_canonical resolves the .. in the returned path.
    const std::string dir = std::string(FOLIVANT_BIN_DIR) + "/../" + name;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return std::filesystem::weakly_canonical(dir, ec).string();
}

}  // namespace

std::string screenshotDir() { return buildFolder("screenshots"); }
std::string outputDir() { return buildFolder("gui-output"); }

void pump(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

bool pumpUntil(const std::function<bool()>& done, int guardMs) {
    for (int waited = 0; waited < guardMs; waited += 10) {
        if (done()) return true;
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    // One more check after the guard has run out, so a condition met during the final wait still
    // counts.
    return done();
}

wxImage screenshot(wxWindow* window, const std::string& name) {
    window->Raise();
    window->Refresh();
    window->Update();
    // Raising, refreshing and pumping 20 rounds first lets the window paint before its client area
    // is copied.
    pump(20);
    const wxSize size = window->GetClientSize();
    // A zero-sized client area still gets a 1 by 1 bitmap.
    wxBitmap shot(std::max(1, size.x), std::max(1, size.y), 24);
    {
        wxClientDC client(window);
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, size.x, size.y, &client, 0, 0);
    }
    const wxImage image = shot.ConvertToImage();
    image.SaveFile(wxString::FromUTF8(screenshotDir() + "/" + name), wxBITMAP_TYPE_PNG);
    return image;
}

std::size_t colourCount(const wxImage& image, const wxRect& area, int step) {
    std::set<unsigned long> colours;
    const wxRect r = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    for (int y = r.y; y < r.GetBottom(); y += step)
        for (int x = r.x; x < r.GetRight(); x += step)
            colours.insert((image.GetRed(x, y) << 16) | (image.GetGreen(x, y) << 8) | image.GetBlue(x, y));
    return colours.size();
}

std::vector<std::string> DialogHook::boxTexts() const {
    std::vector<std::string> out;
    for (const Box& box : boxes) out.push_back(box.text);
    return out;
}

int DialogHook::Enter(wxDialog* dialog) {
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
        std::string text = box->GetMessage().utf8_string();
        if (!box->GetExtendedMessage().empty()) text += "\n" + box->GetExtendedMessage().utf8_string();
        const long style = box->GetMessageDialogStyle();
        boxes.push_back({text, style});
        // Answers are taken in order from boxAnswers, one per box.
        if (!boxAnswers.empty()) {
            const int answer = boxAnswers.front();
            boxAnswers.pop_front();
            return answer;
        }
        // By default a Yes/No box with Cancel gets Cancel, a Yes/No box without Cancel gets No,
        // and any other box gets OK.
        if (style & wxYES_NO) return (style & wxCANCEL) ? wxID_CANCEL : wxID_NO;
        return wxID_OK;
    }
    if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
        // A multiple-choice dialog has no single proposed name to ask for.
        const bool multiple = files->HasFlag(wxFD_MULTIPLE);
        fileDialogs.push_back({files->GetMessage().utf8_string(), files->GetWildcard().utf8_string(),
                               files->GetDirectory().utf8_string(),
                               multiple ? std::string() : files->GetFilename().utf8_string(), files->GetWindowStyle()});
        if (filePaths.empty()) return wxID_CANCEL;
        const std::string path = filePaths.front();
        filePaths.pop_front();
        if (path.empty()) return wxID_CANCEL;
        // The chosen path is set on the dialog, so the program reads it back after OK.
        files->SetPath(wxString::FromUTF8(path));
        return wxID_OK;
    }
    if (onDialog) onDialog(dialog);
    // wxID_NONE lets the dialog run its own modal loop.
    return wxID_NONE;
}

}  // namespace wxtest
