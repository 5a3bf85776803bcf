// Opening a scene file, the recent files and the controls' states around a load.
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "control/ActiveFormX.h"
#include "platform/StringList.h"
#include "foundation/archive/AsyncFileReadStream.h"
#include "foundation/archive/Compress.h"
#include "foundation/archive/ScenePackage.h"
#include "foundation/archive/ZvStream.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Import.h"
#include "foundation/settings/ProgramVersion.h"
#include "models/store/MeshStore.h"
#include "platform/DebugLog.h"
#include "platform/Download.h"
#include "platform/IniSettings.h"
#include "project/DrivingThread.h"
#include "project/ProjectClass.h"
#include "scenery/ParticleSystemClass.h"
#include "scenery/PedestrianClass.h"
#include "scenery/SkyClass.h"
#include "scenery/Tree3DInstance.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainHeight.h"
#include "view/controls/ZvProgress.h"
#include "view/opengl/GLCamera.h"
#include "view/opengl/ZvOpenGL.h"
#include "view/plan/ZvPaintBox.h"

namespace {
const char* const kSceneFilter = "Kavro Road Scene File (*.rd, *.rdc)|*.rd;*.rdc";

// Clears the busy cursor however the scope is left.
struct BusyCursor {
    explicit BusyCursor(Qt::CursorShape shape = Qt::WaitCursor) { QApplication::setOverrideCursor(shape); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
} // namespace

std::string LeftOutText(const std::vector<std::string>& leftOut, int32_t count, const std::string& kind,
                        const std::string& failed) {
    // A long list would not fit on the screen: the first ones stand for the rest.
    constexpr size_t kNamed = 12;
    std::string text = std::to_string(leftOut.size()) + " of " + std::to_string(count) + " " + kind +
                       (count == 1 ? "" : "s") + " could not be " + failed + " and " +
                       (leftOut.size() == 1 ? "is" : "are") + " left out of the scene:\n";
    for (size_t i = 0; i < leftOut.size() && i < kNamed; ++i)
        text += "\n" + leftOut[i];
    if (leftOut.size() > kNamed) text += "\n... and " + std::to_string(leftOut.size() - kNamed) + " more";
    return text;
}

void TActiveFormX::ReportQuietly(const std::string& message) {
    LastQuietMessage = message;
    QuietMessageDlg(message, 0, 0, 0);
}

void TActiveFormX::ReaderProgress(double percent) {
    ProgressValue = int32_t(std::nearbyint(percent));
    if (ProgressValue != LastProgressShown) {
        progress_->SetPercent(ProgressValue);
        LastProgressShown = ProgressValue;
    }
}

void TActiveFormX::ReportOpenFailure(const std::string& what, const std::string& fileName,
                                     const std::string& detail) {
    // A package's scene is named by the package the user gave: its copy lives in the work folder.
    std::string shown = fileName;
    if (!packageScene_.first.empty() && fileName == packageScene_.first) {
        std::string dataUrl, dataFile;
        SplitScenePackageAddress(packageScene_.second, dataUrl, dataFile);
        shown = ScenePackageShownName(dataUrl, dataFile) + ", its scene \"" +
                std::filesystem::path(fileName).filename().string() + "\"";
    }
    std::string text = what + "\n\n" + shown;
    if (!detail.empty()) text += "\n\n" + detail;
    DebugLog("open: " + what + ": " + fileName + (detail.empty() ? "" : ": " + detail));
    if (ShowMessage) ShowMessage(text);
}

void TActiveFormX::OpenScene(std::string fileName) {
    std::string failure, detail;
    const std::string previous = FileNames[0];
    std::optional<std::pair<GLPointClass, GLPointClass>> camera;
    if (view_ && CurrentProject) camera.emplace(view_->Camera()->Eye, view_->Camera()->ViewPoint);
    OpenSceneFile(fileName, failure, detail);
    if (failure.empty()) return;
    // A scene that cannot be read leaves the one the user had: it is opened again, as it was left.
    if (!CurrentProject && !previous.empty() && !restoringScene_) {
        restoringScene_ = true;
        std::string again, againDetail, file = previous;
        OpenSceneFile(file, again, againDetail);
        restoringScene_ = false;
        if (again.empty() && camera && view_) {
            view_->Camera()->Eye = camera->first;
            view_->Camera()->ViewPoint = camera->second;
            PaintView();
        }
    }
    ReportOpenFailure(failure, fileName, detail);
}

void TActiveFormX::OpenSceneFile(std::string& fileName, std::string& failure, std::string& detail) {
    DisplaySwitches[_Shadows] = false;
    if (SceneFolder.empty()) SceneFolder = WorkFolder() + "Save/";
    // The temporary file goes where the scene folder stood when this open began.
    const std::string tempFolder = SceneFolder;
    if (fileName.empty() && AskSceneFile) fileName = AskSceneFile(kSceneFilter, SceneFolder);
    if (fileName.empty()) {
        Loading = false;
        PaintView();
        return;
    }
    if (!FileExistsQuiet(fileName)) {
        ReportQuietly(failure = "File Not Found");
        Loading = false;
        PaintView();
        return;
    }
    std::unique_ptr<TZvAsyncFileReadStream> fileStream;
    try {
        fileStream = std::make_unique<TZvAsyncFileReadStream>(fileName);
    } catch (const std::exception& e) {
        ReportQuietly(failure = "File Open Error");
        detail = e.what();
        PaintView();
        return;
    }
    if (!restoringScene_) SceneFolder = std::filesystem::path(fileName).parent_path().string() + "/";
    PaintView();
    Loading = true;
    std::optional<BusyCursor> busy(std::in_place);
    const std::string ext = UpperCase(std::filesystem::path(fileName).extension().string());
    if (ext == ".RDC") {
        progress_->Start("Importing...", 2);
    } else if (ext == ".RD") {
        progress_->Start("Importing...", 1);
    } else {
        ReportQuietly(failure = "Unknown or Illegal Extension");
        fileStream.reset();
        Loading = false;
        return;
    }
    EnableControls(false);
    LastOpenError.clear();
    LastProgressShown = -1;
    ProgressValue = 0;
    BeginNewMeshStore();
    // The old scene is gone from here on, whatever the read gives; its traffic stops first.
    StopAllModes();
    DrivingThread().WaitStepIdle();
    ClearSelection();
    FollowedInstance = nullptr;
    // The objects measured or pointed at go with the scene.
    EndDistanceTool();
    PointedInstance = nullptr;
    timerSunAndMoon_->stop();
    FreeDriver();
    delete CurrentProject;
    CurrentProject = nullptr;

    const std::string tempFile = tempFolder + "decompressed.file";
    {
        std::unique_ptr<TFileStream> decompressed;
        try {
            std::unique_ptr<DBObjectClass> root;
            auto progress = [this](double percent) { ReaderProgress(percent); };
            // The scene's memory budget follows what came over the wire: the package it was unpacked
            // from, the compressed file, or the file itself.
            const ImportMemoryBudget budget =
                ImportMemoryBudget::Received(fileName == packageScene_.first ? packageBytes_ : fileStream->Size());
            if (ext == ".RD") {
                progress_->NextSection("Loading");
                ImportClass reader(*fileStream, progress, {}, budget);
                root = reader.TakeTopObject();
            } else {
                progress_->NextSection("Decompressing");
                decompressed = std::make_unique<TFileStream>(tempFile, TFileStream::fmCreate);
                // A scene file larger than its memory budget is not expanded at all.
                TZvCompress::ExpandScene(*fileStream, *decompressed, budget.Limit(budget.ReceivedBytes),
                                         [this](TNotifyActionType, int32_t percent) { ReaderProgress(percent); });
                progress_->NextSection("Loading");
                decompressed->Seek(0, TSeekOrigin::soBeginning);
                ImportClass reader(*decompressed, progress, {}, budget);
                root = reader.TakeTopObject();
            }
            if (auto* project = ZvAs<ProjectClass>(root.get())) {
                root.release();
                CurrentProject = project;
                // Everything after the read stands on the ground: a scene without one does not open.
                if (!project->terrain) throw EImportError("The scene has no terrain");
                project->CompleteLoading();
                project->name = "Imported";
                FileNames[0] = fileName;
            } else {
                failure = "The file holds no scene";
            }
        } catch (const std::exception& e) {
            failure = "The scene could not be read";
            detail = e.what();
            LastOpenError = e.what();
            delete CurrentProject;
            CurrentProject = nullptr;
        }
        // Clean-up, whatever the read gave.
        fileStream.reset();
        decompressed.reset();
        std::error_code ec;
        std::filesystem::remove(tempFile, ec);
        progress_->Finish();
        EnableControls(true);
        Modified = false;
        busy.reset();
    }
    if (!CurrentProject) {
        Loading = false;
        PaintView();
        return;
    }
    ProjectClass& project = *CurrentProject;
    try {
        if (project.sky) view_->SetBackgroundColour(project.sky->colour);
        if (project.positionSunAndMoon)
            project.UpdateSunAndMoon();
        else
            project.DayFlag = DisplaySwitches[_SunLight];
        if (project.terrain) view_->Camera()->MaxViewDistance = project.terrain->viewDistance - 50;
        PaintView();
        // The walker takes its side of the road anew on the new scene.
        pedestrian_->placed = true;
        busy.emplace();
        project.PrepareOpenedScene(progress_, view_.get());
        TZvPaintBox planBox;
        project.BuildStreetMapTexture(planBox, progress_);
        if (project.terrain) project.terrain->PaintMiniPlan(MiniPlan(), 128, view_.get());
        project.ResolveCockpitTextures();
        busy.reset();
        project.ClearStoredData();
    } catch (const std::exception& e) {
        // A scene that cannot be built is dropped whole: nothing half-made stays on screen.
        failure = "The scene could not be built";
        detail = e.what();
        LastOpenError = e.what();
        progress_->Finish();
        delete CurrentProject;
        CurrentProject = nullptr;
        FileNames[0].clear();
        Loading = false;
        UpdateControlStates();
        PaintView();
        return;
    }
    // Only a scene that opened is offered again under "&Reopen".
    if (!restoringScene_) AddRecentFile(fileName == packageScene_.first ? packageScene_.second : fileName);
    Loading = false;
    CreateDriver();
    PlaceStartCamera();
    if (DisplaySwitches[_Weather] && project.weather) {
        const GLPointClass& eye = view_->Camera()->Eye;
        project.weather->RespawnAll({eye.x, eye.y, eye.z, 1});
    }
    view_->SkipPainting = false;
    // Leaf colours follow the sun light, which only a painted frame has placed: grow the trees twice.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 1; i < project.Tree3DInstances.size(); ++i)
            if (auto* tree = ZvAs<Tree3DInstanceclass>(project.Tree3DInstances[i]))
                tree->RebuildTree(tree->displayAge);
        PaintView();
    }
    if (project.positionSunAndMoon && project.changeOverTime) timerSunAndMoon_->start();
    if (VersionToInt(ImportFileVersion) <= 10112) ImportFileVersion = "1.01.13";
    UpdateControlStates();
    FillVariantList(true);
    project.LoadInstanceSounds();
    DebugLog("scene memory: " + std::to_string(project.memoryBudget.Used() >> 20) + " MB of its budget of " +
             std::to_string(project.memoryBudget.Limit() >> 20) + " MB");
    // Once per opening, with the scene on screen: a road or an intersection left out must not go
    // unnoticed.
    std::string leftOutText;
    if (const std::vector<std::string> roads = project.RoadsLeftOut(); !roads.empty())
        leftOutText = LeftOutText(roads, project.GetRoadCount(), "road", "built");
    if (const std::vector<std::string> made = project.IntersectionsLeftOut(); !made.empty())
        leftOutText += (leftOutText.empty() ? "" : "\n\n") +
                       LeftOutText(made, project.GetIntersectionCount(), "intersection", "made");
    if (!leftOutText.empty() && ShowMessage) ShowMessage(leftOutText);
}

void TActiveFormX::PlaceStartCamera() {
    GLCameraClass& camera = *view_->Camera();
    camera.SetMoveMode(mLook);
    const double x = double(GridSizeX) / 200.0 * 5000.0;
    const double z = double(GridSizeZ) / 200.0 * 5000.0;
    const double y = TerrainHeightAtSearchingNeighbours(x, z) + 2;
    camera.ViewPoint = GLPointClass(float(x + 2), float(y), float(z), 1);
    camera.Eye = GLPointClass(float(x), float(y + 0.1), float(z), 1);
}

std::string TActiveFormX::SceneCaption() const {
    return FileNames[0].empty() ? ProductBanner() : ProductBanner() + " - " + FileNames[0];
}

void TActiveFormX::OpenPackage(const std::string& dataUrl, const std::string& dataFile) {
    // One download at a time; the open commands wait for it or its Cancel.
    if (packageFetch_ || closed_) return;
    const std::string shown = ScenePackageShownName(dataUrl, dataFile);
    platform::TDownloadOptions options;
    // Read here: the settings belong to this thread.
    platform::FillDownloadLimits(options);
    TScenePackageFetch fetch(dataUrl, dataFile, options);
    packageFetch_ = &fetch;
    buttonOpen_->setEnabled(false);
    actionOpen_->setEnabled(false);
    UpdateReopenItems();
    std::optional<BusyCursor> busy(std::in_place, Qt::BusyCursor);
    progress_->Start("Downloading...", 1);
    progress_->NextSection(shown);
    progress_->ShowCancel([this] { CancelDownload(); });

    // The window answers while the transfer runs; a tick shows its progress and sees it end.
    QWidget* top = window();
    const bool topShown = top->isVisible();
    QEventLoop loop;
    QTimer tick;
    int64_t shownNow = -1, shownTotal = -1;
    auto update = [&] {
        const int64_t now = fetch.Received(), total = fetch.Expected();
        if (now != shownNow || total != shownTotal) {
            shownNow = now;
            shownTotal = total;
            SetStatusText(2, DownloadProgressText(now, total));
            if (total > 0) progress_->SetPercent(100.0 * double(std::min(now, total)) / double(total));
        }
        // A closed window (by the user, its window manager or a signal) wants nothing more of it.
        if (closed_ || (topShown && !top->isVisible())) fetch.Cancel();
        if (fetch.Done()) loop.quit();
    };
    QObject::connect(&tick, &QTimer::timeout, &loop, update);
    tick.start(100);
    update();
    if (!fetch.Done()) loop.exec();
    tick.stop();
    // Left before the end only when the program is ending: every loop is told to go then.
    if (!fetch.Done()) fetch.Cancel();
    TScenePackageResult package = fetch.Result();
    update();
    const bool cancelled = fetch.Cancelled();
    packageFetch_ = nullptr;
    progress_->Finish();
    busy.reset();
    buttonOpen_->setEnabled(true);
    actionOpen_->setEnabled(true);
    UpdateReopenItems();

    if (cancelled || closed_) {
        const TScenePackageFolder dropped(package.Folder);
        DebugLog("download: cancelled: " + shown);
    } else if (package.Status == TScenePackageStatus::DownloadFailed) {
        DebugLog("download: " + package.Detail);
        ShowMessage(std::string(kDownloadFailedText) + "\n\n" + shown + "\n\n" + package.Detail);
    } else if (package.Status == TScenePackageStatus::NothingExtracted) {
        // Not a package at all, or an empty one: the user learns which and why.
        DebugLog("unpack: " + package.Detail);
        ShowMessage("The scene package could not be unpacked.\n\n" + shown + "\n\n" + package.Detail);
    } else if (package.Status == TScenePackageStatus::Ready) {
        // The scene open before may live in the last package's folder: that goes only once this one opened.
        TScenePackageFolder folder(package.Folder);
        const auto before = packageScene_;
        const int64_t bytesBefore = packageBytes_;
        packageScene_ = {package.SceneFile, ScenePackageAddress(dataUrl, dataFile)};
        packageBytes_ = package.Received;
        QCoreApplication::processEvents();
        OpenScene(package.SceneFile);
        if (CurrentProject && FileNames[0] == package.SceneFile)
            packageFolder_ = std::move(folder);
        else
            packageScene_ = before, packageBytes_ = bytesBefore;
    }
}

void TActiveFormX::CancelDownload() {
    if (packageFetch_) packageFetch_->Cancel();
}

void TActiveFormX::ButtonOpenClick() {
    if (Downloading()) return;
    OpenScene("");
    setWindowTitle(QString::fromStdString(SceneCaption()));
}

void TActiveFormX::MenuFileClick(int n) {
    if (n < 1 || n > 4 || Downloading()) return;
    const std::string entry = FileNames[size_t(n)];
    if (IsScenePackageAddress(entry)) {
        std::string dataUrl, dataFile;
        SplitScenePackageAddress(entry, dataUrl, dataFile);
        OpenPackage(dataUrl, dataFile);
    } else {
        OpenScene(entry);
    }
    setWindowTitle(QString::fromStdString(SceneCaption()));
}

void TActiveFormX::AddRecentFile(const std::string& fileName) {
    size_t found = 0;
    for (size_t i = 1; i <= 4 && !found; ++i)
        if (FileNames[i] == fileName) found = i;
    for (size_t k = found ? found - 1 : 3; k >= 1; --k)
        FileNames[k + 1] = FileNames[k];
    FileNames[1] = fileName;
    SaveRecentFiles();
    UpdateReopenItems();
}

void TActiveFormX::ReadRecentFiles() {
    platform::TIniSettings settings;
    for (int n = 1; n <= 4; ++n)
        FileNames[size_t(n)] = settings.ReadString("Reopen", "File" + std::to_string(n), "");
    UpdateReopenItems();
}

void TActiveFormX::SaveRecentFiles() {
    platform::TIniSettings settings;
    for (int n = 1; n <= 4; ++n)
        settings.WriteString("Reopen", "File" + std::to_string(n), FileNames[size_t(n)]);
}

void TActiveFormX::UpdateReopenItems() {
    bool any = false;
    for (int n = 1; n <= 4; ++n) {
        const std::string& name = FileNames[size_t(n)];
        QAction* item = actionRecent_[size_t(n - 1)];
        item->setText(QString::fromStdString(name));
        item->setVisible(!name.empty());
        item->setEnabled(!Downloading());
        any = any || !name.empty();
    }
    menuReopen_->setEnabled(any && !Downloading());
}

void TActiveFormX::EnableControls(bool enable) {
    buttonOpen_->setEnabled(enable);
    menuFile_->menuAction()->setEnabled(enable);
    EnableCommandControls(enable);
    if (enable) UpdateControlStates();
}

void TActiveFormX::UpdateControlStates() {
    UpdateReopenItems();
    UpdateCommandStates();
}
