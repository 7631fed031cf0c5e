#include "core/create_pdf.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/wide.h"
#include "core/app.h"
#include "core/app_strings.h"
#include "core/commands.h"
#include "core/document.h"
#include "core/document_info.h"
#include "core/libmerrow.h"
#include "core/libvesk.h"
#include "core/main_frame.h"
#include "core/view.h"
#include "document/document.h"
#include "document/page.h"
#include "document/watermark.h"
#include "platform/files.h"
#include "platform/leftovers.h"
#include "platform/paths.h"
#include "resources/fontlib.h"

namespace editor {

namespace {

class PlatformProcessRunner : public ProcessRunner {
public:
    platform::SpawnResult spawn(const std::vector<std::string>& argv, const platform::SpawnOptions& options) override {
        return platform::spawnProcess(argv, options);
    }
};

class ThreadSleeper : public Sleeper {
public:
    void sleep(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

std::string errnoText(int error) { return std::strerror(error); }

// The files of one run: unique temporaries in the target's folder and a private folder for the
// PostScript file. All of them go when the run ends, however it ends; the one renamed over the
// target is released first.
class StageFiles {
public:
    explicit StageFiles(std::string target) : target_(std::move(target)) {}
    ~StageFiles() {
        for (const std::string& path : files_) ::unlink(path.c_str());
    }
    StageFiles(const StageFiles&) = delete;
    StageFiles& operator=(const StageFiles&) = delete;

    // A new empty file with a name of its own; "" with the cause when none can be made.
    std::string make(std::string* cause) {
        // What a killed run left here goes first; this one's name says who made it.
        if (files_.empty()) platform::removeSuiteLeftoversBeside(target_);
        const std::string name =
            platform::makeTemporaryBeside(target_, ".folivant-" + platform::creatorMark() + "-", ".pdf");
        if (name.empty()) {
            *cause = "no temporary file can be made in " + platform::folderOf(target_) + ": " + errnoText(errno);
            return std::string();
        }
        files_.push_back(name);
        guards_.emplace_back(name);
        return name;
    }
    // A folder that only this user can enter, in the temporary folder.
    std::string privateFolder(std::string* cause) {
        if (!privateFolder_.create("folivant-create-")) {
            *cause = "no temporary folder can be made: " + errnoText(errno);
            return std::string();
        }
        return privateFolder_.path();
    }
    void removePrivateFolder() { privateFolder_.remove(); }
    // The file is no longer ours to remove (it was renamed over the target).
    void release(const std::string& path) {
        for (std::size_t i = 0; i < files_.size(); ++i)
            if (files_[i] == path) {
                files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(i));
                guards_.erase(guards_.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }

private:
    std::string target_;
    std::vector<std::string> files_;
    // One for each of files_: a signal that ends the program removes them too.
    std::vector<platform::RemoveOnSignal> guards_;
    platform::PrivateFolder privateFolder_;
};

// Why nothing can be written into the target's folder ("" when it can).
std::string unwritableFolderReason(const std::string& target) {
    const std::string folder = platform::folderOf(target);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return "the folder " + folder + " does not exist";
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return "the folder " + folder + " cannot be written";
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return target + " is a folder";
    return std::string();
}

// The converter's path from the product key can only be used when it names a program file.
bool usableProgram(const std::string& path) { return !path.empty() && path[0] == '/' && platform::isProgramFile(path); }

// Whether the engine can read the converted file and finds pages in it.
std::string unreadablePdfReason(const std::string& path) {
    Pdf_Document doc;
    try {
        const std::wstring wide = gf_Utf8ToWide(path.c_str());
        if (Gf_Error* e = doc.loadW(wide.c_str(), "")) return std::string("the result is not a PDF file: ") + e->message;
        if (Gf_Error* e = doc.loadPageTree()) return std::string("the result has no readable pages: ") + e->message;
        if (doc.getTreePageCount() <= 0) return "the result has no pages";
    } catch (const Gf_ObjectR::TypeInvalid&) {
        return "the result is not a readable PDF file";
    }
    return std::string();
}

// The string value of a product-key value that holds at most room bytes of data (its
// terminating zero included). False when the key is not open, the value is missing or longer.
bool readLimited(const platform::RegKey& key, const char* name, std::size_t room, std::string* out) {
    out->clear();
    if (!key.isOpen()) return false;
    std::string value;
    if (key.queryString(name, std::string::npos, &value) != platform::RegStatus::Ok) return false;
    if (value.size() + 1 > room) return false;
    *out = std::move(value);
    return true;
}

// A run without a viewer: nothing to save before the stamp.
class NoCreatePdfWindow : public CreatePdfWindow {
public:
    void saveDocument() override {}
    bool openDocument(const std::string&) override { return false; }
    void setTitle(const std::string&) override {}
};

struct WaitCursor {
    explicit WaitCursor(CreatePdfWindow& window) : window_(window) { window_.beginWait(); }
    ~WaitCursor() { window_.endWait(); }
    CreatePdfWindow& window_;
};

}  // namespace

std::string CreateFailedText(const std::string& cause) {
    return cause.empty() ? std::string(kStrCreateFailed) : std::string(kStrCreateFailed) + "\n" + cause;
}

void ViewCreatePdfWindow::saveDocument() {
    if (app_.view()) app_.view()->OnCommand(ID_FILE_SAVE);
}

bool ViewCreatePdfWindow::openDocument(const std::string& path) {
    return app_.view() && app_.view()->OpenDocumentFile(path) == CWendmereView::OpenOutcome::Opened;
}

void ViewCreatePdfWindow::setTitle(const std::string& title) {
    if (app_.mainFrame() && app_.mainFrame()->document()) app_.mainFrame()->document()->SetTitle(title);
}

int RewriteDocumentInfo(const std::string& infoPath, const std::string& targetPath) {
    return RewriteProgramInfo(infoPath, targetPath, ProgramInfo{kCreatedCreator, kCreatedDefaultTitle},
                              "RewriteDocumentInfo")
               ? -1
               : 0;
}

std::string WatermarkImagePath(const std::string& workingFolder, const std::string& programFile) {
    const std::string started = workingFolder + kWatermarkImage;
    struct stat st;
    if (::stat(started.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return started;
    // Started from a desktop menu or another folder: the image the installation put beside the
    // program.
    if (!programFile.empty()) {
        const std::string installed = platform::folderOf(programFile) + kWatermarkImage;
        if (::stat(installed.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return installed;
    }
    return started;
}

void StampWatermarkImage(const std::string& target, const std::string& image) {
    pdf_InitFontLibrary();
    pdf_SetFontPath("");
    // The image object is written as DeviceRGB: any other image would come out wrong.
    Pdf_JpegInfo jpeg;
    if (!pdf_ReadJpegInfo(image.c_str(), &jpeg) || jpeg.components != 3) return;

    StageFiles stage(target);
    std::string cause;
    const std::string stamped = stage.make(&cause);
    if (stamped.empty()) return;
    try {
        Pdf_Document doc;
        const std::wstring wide = gf_Utf8ToWide(target.c_str());
        if (doc.loadW(wide.c_str(), "") || doc.loadPageTree()) return;
        Gf_ObjectR img;
        if (pdf_AddJpegImage(doc.file.get(), image.c_str(), jpeg.width, jpeg.height, &img)) return;
        const int count = doc.getTreePageCount();
        for (int i = 0; i < count; ++i) {
            Pdf_Page* page = doc.getTreePage(i);
            if (!page) continue;
            char name[16];
            page->addXObject(img, name);
            Pdf_Watermark stamp;
            stamp.setPage(page);
            stamp.apply(img, 145.0, 30.0, 0.0, 100.0, 9, 5.0, 5.0, 1, 1);
        }
        if (doc.rebuildPageTree()) return;
        if (doc.save(stamped.c_str(), 0)) return;
        doc.close();
    } catch (const Gf_ObjectR::TypeInvalid&) {
        return;
    } catch (const std::exception&) {
        return;
    }
    if (std::rename(stamped.c_str(), target.c_str()) == 0) stage.release(stamped);
}

void WendmereApp::StampWatermark(const std::string& target) {
    StampWatermarkImage(target, WatermarkImagePath(workingFolder_, platform::ownExecutablePath()));
}

FileDialogSpec CreatePdfSaveDialog(const std::string& source) {
    FileDialogSpec save;
    save.defaultExt = "pdf";
    save.filter = "PDF Files (*.pdf)|*.pdf||";
    std::string stem = platform::baseName(source);
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem.erase(dot);
    save.proposedName = stem + ".pdf";
    // The proposed name is often that of a PDF file already there.
    save.overwritePrompt = true;
    return save;
}

bool CreatePdfFile(const CreatePdfJob& job, const std::string& source, const std::string& target) {
    static LibveskStandIn realLibvesk;
    static LibmerrowStandIn realLibmerrow;
    static PlatformProcessRunner realRunner;
    static ThreadSleeper realSleeper;
    static NoCreatePdfWindow noWindow;
    const CreatePdfServices& services = job.services;
    Libvesk& libvesk = services.libvesk ? *services.libvesk : realLibvesk;
    Libmerrow& libmerrow = services.libmerrow ? *services.libmerrow : realLibmerrow;
    ProcessRunner& runner = services.runner ? *services.runner : realRunner;
    Sleeper& sleeper = services.sleeper ? *services.sleeper : realSleeper;
    CreatePdfWindow& window = services.window ? *services.window : noWindow;
    Prompts& prompts = job.prompts;

    const auto fail = [&](const std::string& cause) {
        prompts.message(CreateFailedText(cause));
        return false;
    };
    try {
        // Nothing is converted when the source cannot be read or the result cannot be written.
        if (const std::string why = UnreadableReason(source); !why.empty()) return fail(source + ": " + why);
        if (const std::string why = unwritableFolderReason(target); !why.empty()) return fail(why);

        {
            platform::RegKey key;
            if (job.registry.openKey(platform::RegRoot::LocalMachine, kProductKey, platform::RegAccess::Read, &key) !=
                platform::RegStatus::Ok)
                prompts.message(kStrInvalidInstallation);
            std::string value;
            if (!readLimited(key, kGsLibPathValue, kGsPathRoom, &value)) prompts.message(kStrInvalidInstallation);
            libmerrow.SetGSLIBPath(value);
            if (!readLimited(key, kGsFontPathValue, kGsPathRoom, &value)) prompts.message(kStrInvalidInstallation);
            libmerrow.SetGSFONTPath(value);
            if (readLimited(key, kHwpvwPathValue, kGsPathRoom, &value)) libmerrow.SetHWPVWPath(value);
        }

        StageFiles stage(target);
        std::string cause;
        std::string converted = stage.make(&cause);
        if (converted.empty()) return fail(cause);
        if (libvesk.libimage2pdf(source, converted) != 0) {
            const std::string folder = stage.privateFolder(&cause);
            if (folder.empty()) return fail(cause);
            const std::string ps = folder + "/" + platform::baseName(source) + ".ps";
            libmerrow.SwitchToFolivant();
            cause = libmerrow.ConvertToPS(source, ps);
            libmerrow.ReturnToDefPrinter();
            if (!cause.empty()) return fail(cause);
            struct stat st;
            if (::stat(ps.c_str(), &st) != 0 || st.st_size == 0) return fail("no PostScript was printed");

            const std::string converter = platform::ReadRegString(job.registry, kProductKey, kConverterPathValue, "",
                                                                  platform::RegRoot::LocalMachine);
            if (!usableProgram(converter)) {
                prompts.message(kStrInvalidInstallation);
                return false;
            }
            platform::SpawnOptions options;
            options.wait = true;
            options.nullStdio = true;
            options.timeoutMs = services.converterTimeoutMs;
            // Ended with this program, the converter ends its own converter and removes what
            // it was writing.
            options.parentDeathSignal = SIGTERM;
            // Its temporary files, and its converter's, go with this run's folder.
            options.temporaryFolder = folder;
            const platform::SpawnResult run = runner.spawn({converter, converted, "/source", ps}, options);
            stage.removePrivateFolder();
            if (!run.started) return fail("the converter could not be started: " + errnoText(run.error));
            if (run.timedOut) return fail("the converter did not finish in time");
            if (run.exited && run.exitCode == platform::kConversionTimedOutStatus)
                return fail("the converter did not finish within the time limit and was ended");
            if (!run.exited || run.exitCode != 0)
                return fail("the converter " + platform::EndText(run));
        }
        if (const std::string why = unreadablePdfReason(converted); !why.empty()) return fail(why);

        // A failed rewrite leaves the information the conversion gave the file.
        const std::string informed = stage.make(&cause);
        if (informed.empty()) return fail(cause);
        std::string current = converted;
        if (RewriteDocumentInfo(converted, informed) == 0) current = informed;

        window.saveDocument();
        sleeper.sleep(1000);
        StampWatermarkImage(current, job.watermarkImage);

        if (std::rename(current.c_str(), target.c_str()) != 0)
            return fail("the file cannot be written to " + target + ": " + errnoText(errno));
        stage.release(current);
    } catch (const Gf_ObjectR::TypeInvalid&) {
        return fail("an object of the wrong kind in the converted file");
    } catch (const std::exception& ex) {
        return fail(ex.what());
    }
    return true;
}

void WendmereApp::OnCreatePdf() {
    ViewCreatePdfWindow viewWindow(*this);
    CreatePdfServices services = createServices_;
    if (!services.window) services.window = &viewWindow;

    FileDialogSpec open;
    open.title = kDocumentsTitle;
    open.filter = kDocumentsFilter;
    std::string source;
    if (!prompts_.chooseOpenPath(open, &source) || source.empty()) {
        SetCancelled(true);
        return;
    }
    std::string target;
    if (!prompts_.chooseSavePath(CreatePdfSaveDialog(source), &target) || target.empty()) {
        SetCancelled(true);
        return;
    }

    WaitCursor wait(*services.window);
    const CreatePdfJob job{registry_, prompts_, services,
                           WatermarkImagePath(workingFolder_, platform::ownExecutablePath())};
    if (!CreatePdfFile(job, source, target)) {
        SetCancelled(true);
        return;
    }
    services.window->openDocument(target);
    services.window->setTitle(target);
    SetCancelled(false);
}

}  // namespace editor
