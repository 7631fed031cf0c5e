/*
 * Shows the program's message boxes and file dialogs with wx and turns their answers into the
 * results of the Prompts interface. Each file dialog starts from the spec that defaults_ completes
 * against the home folder. It takes its wildcard from ToolkitWildcard and its style from
 * dialogStyle, and it hands the chosen path back to defaults_ when one was chosen. Two helpers
 * recover the path on GTK when a dialog was answered without being shown.
 */
#include "ui/wx_prompts.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "core/app_strings.h"
#include "platform/paths.h"

namespace editor::ui {

namespace {

wxString utf8(const std::string& text) { return wxString::FromUTF8(text); }

long dialogStyle(const FileDialogSpec& spec, long base) {
    long style = base;
    // Save dialogs ask about overwriting only when the spec wants it; open dialogs always require
    // the file to exist.
    if ((base & wxFD_SAVE) && spec.overwritePrompt) style |= wxFD_OVERWRITE_PROMPT;
    if (base & wxFD_OPEN) style |= wxFD_FILE_MUST_EXIST;
    return style;
}

// The chosen path. A dialog answered without being shown (a test's modal hook sets the path)
// has its folder and name but no path on GTK, so the path is put together from them then.
std::string chosenPath(const wxFileDialog& dialog) {
    wxString path = dialog.GetPath();
    if (path.empty() && !dialog.GetFilename().empty()) {
        path = dialog.GetDirectory();
        // Example: folder "/tmp" and name "a.pdf" give "/tmp/a.pdf"; a folder that already ends in
        // "/" gets no second one.
        if (!path.EndsWith("/")) path += "/";
        path += dialog.GetFilename();
    }
    return path.utf8_string();
}

// The path given to a multiple-choice dialog that was answered without being shown: GTK's
// chooser has no selection then, and the dialog keeps the path only in its base's member.
struct GivenPath : wxFileDialog {
    // Deriving from wxFileDialog lets this reach the protected m_path through a member pointer,
    // applied to the given dialog without making a GivenPath.
    static wxString path(const wxFileDialog& dialog) { return dialog.*(&GivenPath::m_path); }
};

}  // namespace

wxString ToolkitWildcard(const std::string& filter) {
    wxString out;
    for (const FileFilter& entry : ParseFileFilter(filter)) {
        wxString patterns;
        for (const std::string& p : entry.patterns) patterns += (patterns.empty() ? "" : ";") + utf8(p);
        // Each entry becomes "name|pattern;pattern" and entries are joined by "|", so entries
        // ("PDF", *.pdf) and ("All", *.*) give "PDF|*.pdf|All|*.*"; when the filter yields no
        // entries, wx's default wildcard is used.
        out += (out.empty() ? "" : "|") + utf8(entry.name) + "|" + patterns;
    }
    return out.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : out;
}

void WxPrompts::message(const std::string& text) {
    wxMessageBox(utf8(text), kAppTitle, wxOK | wxICON_INFORMATION, parent_);
}

Prompts::Answer WxPrompts::askYesNoCancel(const std::string& text) {
    const int answer = wxMessageBox(utf8(text), kAppTitle, wxYES_NO | wxCANCEL | wxICON_QUESTION, parent_);
    if (answer == wxYES) return Answer::Yes;
    if (answer == wxNO) return Answer::No;
    return Answer::Cancel;
}

bool WxPrompts::askYesNo(const std::string& text) {
    // wxNO_DEFAULT makes No the default button, so Enter alone declines.
    return wxMessageBox(utf8(text), kAppTitle, wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, parent_) == wxYES;
}

bool WxPrompts::chooseOpenPath(const FileDialogSpec& given, std::string* path) {
    const FileDialogSpec spec = defaults_.complete(given, FileDialogDefaults::Kind::Open, platform::homeDir());
    wxFileDialog dialog(parent_, utf8(spec.title), utf8(spec.initialDir), utf8(spec.proposedName),
                        ToolkitWildcard(spec.filter), dialogStyle(spec, wxFD_OPEN));
    if (dialog.ShowModal() != wxID_OK) return false;
    *path = chosenPath(dialog);
    // An empty path counts as no choice and is not remembered.
    if (!path->empty()) defaults_.chosen(*path);
    return !path->empty();
}

bool WxPrompts::chooseOpenPaths(const FileDialogSpec& given, std::vector<std::string>* paths) {
    const FileDialogSpec spec = defaults_.complete(given, FileDialogDefaults::Kind::Open, platform::homeDir());
    wxFileDialog dialog(parent_, utf8(spec.title), utf8(spec.initialDir), utf8(spec.proposedName),
                        ToolkitWildcard(spec.filter), dialogStyle(spec, wxFD_OPEN | wxFD_MULTIPLE));
    if (dialog.ShowModal() != wxID_OK) return false;
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    paths->clear();
    for (const wxString& p : chosen) paths->push_back(p.utf8_string());
    // GetPaths is empty for a dialog answered without being shown, so the single path kept in the
    // base's member is used; only the first path is remembered.
    if (paths->empty()) {
        const std::string one = GivenPath::path(dialog).utf8_string();
        if (!one.empty()) paths->push_back(one);
    }
    if (!paths->empty()) defaults_.chosen(paths->front());
    return !paths->empty();
}

bool WxPrompts::chooseSavePath(const FileDialogSpec& given, std::string* path) {
    FileDialogSpec spec = defaults_.complete(given, FileDialogDefaults::Kind::Save, platform::homeDir());
    for (;;) {
        wxFileDialog dialog(parent_, utf8(spec.title), utf8(spec.initialDir), utf8(spec.proposedName),
                            ToolkitWildcard(spec.filter), dialogStyle(spec, wxFD_SAVE));
        if (dialog.ShowModal() != wxID_OK) return false;
        const std::string typed = chosenPath(dialog);
        *path = ApplyDefaultExtension(typed, spec.defaultExt);
        // The default extension is applied to what was typed; ReplaceQuestion gives empty text
        // when nothing needs confirming, and otherwise only a Yes ends the loop.
        const std::string question = ReplaceQuestion(spec, typed, *path);
        if (question.empty() || askYesNo(question)) break;
        // Not replaced: the dialog again, on the name the user gave.
        const std::size_t slash = path->rfind('/');
        // Example: "/home/a/x.pdf" reopens in "/home/a" with "x.pdf"; "/x.pdf" keeps "/" as the
        // folder; a path without "/" gives an empty folder and the whole text as the name.
        spec.initialDir = slash == std::string::npos ? std::string() : path->substr(0, slash == 0 ? 1 : slash);
        spec.proposedName = path->substr(slash == std::string::npos ? 0 : slash + 1);
    }
    if (!path->empty()) defaults_.chosen(*path);
    return !path->empty();
}

}  // namespace editor::ui
