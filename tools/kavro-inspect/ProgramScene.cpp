/*
 * Opens a scene in the program's own form and reads its painted frames back as pictures. The
 * constructor points XDG_CONFIG_HOME at a temporary copy of the settings, so it has to run before
 * Open creates the form. Open pumps Qt events until the form is active and no longer loading, and
 * Render works only after that. The open scene itself is the global CurrentProject, which Project
 * hands out once the form is ready.
 */
#include "ProgramScene.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "control/ActiveFormX.h"
#include "control/HostArguments.h"
#include "foundation/helpers/ZvHelpers.h"
#include "platform/Bitmap.h"
#include "platform/Folders.h"
#include "platform/GLSurface.h"
#include "platform/IniSettings.h"
#include "project/ProjectClass.h"
#include "view/opengl/ZvOpenGL.h"

namespace fs = std::filesystem;

namespace {

// Long enough for a large package on a loaded machine; a scene that takes longer is reported.
constexpr int kOpenTimeoutMs = 600000;

// The extension is compared in upper case, so "a.Rd" counts as a scene file too.
bool IsSceneFile(const std::string& file) {
    const std::string ext = UpperCase(fs::path(file).extension().string());
    return ext == ".RD" || ext == ".RDC";
}

// Runs the event loop until done says so or the time is up.
bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds without
    // handling an event.
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

} // namespace

ProgramScene::ProgramScene() {
    const std::string user = platform::TIniSettings::ConfigFolder();
    std::string pattern = platform::UserTempFolder() + "kavro-inspect-XXXXXX";
    // mkdtemp writes the folder's final name over the X's, so pattern holds the real path
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no private settings folder");
    configFolder_ = pattern;
    std::error_code ec;
    // With the error code, a missing folder or a failed copy does not throw; the form then starts
    // with whatever was copied.
    if (fs::is_directory(user + "/KavroRoad", ec))
        fs::copy(user + "/KavroRoad", configFolder_ + "/KavroRoad", fs::copy_options::recursive, ec);
    setenv("XDG_CONFIG_HOME", configFolder_.c_str(), 1);
}

ProgramScene::~ProgramScene() {
    // The form frees the scene while its view still holds the context the scene's GL names live in.
    form_.reset();
    std::error_code ec;
    // The error code also keeps a failed removal from throwing out of the destructor.
    fs::remove_all(configFolder_, ec);
}

ProjectClass* ProgramScene::Project() const {
    return form_ && form_->Activated && !form_->Loading ? CurrentProject : nullptr;
}

bool ProgramScene::Open(const std::string& file, int width, int height, std::string& error) {
    width_ = width;
    height_ = height;
    const bool sceneFile = IsSceneFile(file);
    HostArguments host;
    // For a scene file host stays as constructed, and OpenScene loads the file once activation is
    // over.
    if (!sceneFile) {
        std::string problem;
        if (!ParseHostArguments({"kavroroad", file}, host, problem)) {
            error = problem;
            return false;
        }
    }
    form_ = std::make_unique<TActiveFormX>();
    // Messages are kept instead of shown, each replacing the one before; the last can become the
    // reason Open reports.
    form_->ShowMessage = [this](const std::string& text) { message_ = text; };
    form_->setProperty("DataURL", host.dataURL);
    form_->setProperty("DataFile", host.dataFile);
    form_->resize(width, height);
    form_->show();
    if (!RunUntil([&] { return form_->Activated && !form_->Loading; }, kOpenTimeoutMs)) {
        error = "the scene took too long to open";
        return false;
    }
    if (sceneFile) {
        // The activation had no package to open; what it said about that is not this file's fault.
        message_.clear();
        if (!fs::is_regular_file(file)) {
            error = "File Not Found";
            return false;
        }
        form_->OpenScene(file);
    }
    if (!CurrentProject) {
        // The first text that is not empty wins: the form's message, its last open error, its
        // quiet message, then the fixed text.
        error = !message_.empty()                  ? message_
                : !form_->LastOpenError.empty()    ? form_->LastOpenError
                : !form_->LastQuietMessage.empty() ? form_->LastQuietMessage
                                                   : "the scene did not open";
        return false;
    }
    return true;
}

bool ProgramScene::Render(const std::optional<ZvPointType>& eye, const std::optional<ZvPointType>& at,
                          TBitmap& picture, std::string& error) {
    TZvOpenGL* view = form_ ? form_->View() : nullptr;
    if (!Project() || !view || !view->Surface()) {
        error = "no headless OpenGL context";
        return false;
    }
    GLCameraClass& camera = *view->Camera();
    // Eye and view point are set independently; one that is not given keeps the camera's present
    // value.
    if (eye) camera.Eye = GLPointClass(eye->x, eye->y, eye->z, 1);
    if (at) camera.ViewPoint = GLPointClass(at->x, at->y, at->z, 1);
    // The layout may have given the view its holder's size meanwhile.
    view->SetBounds(width_, height_);
    form_->PaintView();
    if (!view->MakeCurrent(true)) {
        error = "no headless OpenGL context";
        return false;
    }
    const int w = view->PixelWidth(), h = view->PixelHeight();
    const std::vector<uint32_t> pixels = view->Surface()->ReadPixels(0, 0, w, h);
    // The copy below indexes up to w * h - 1, so a short read has to stop here.
    if (pixels.size() != size_t(w) * size_t(h)) {
        error = "the frame could not be read back";
        return false;
    }
    picture.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.SetPixel(x, y, 0xFF000000u | pixels[size_t(y) * size_t(w) + size_t(x)]);
    return true;
}
