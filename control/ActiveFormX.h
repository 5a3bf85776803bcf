#pragma once
// The control: the form that a host embeds. It opens the scene named by its DataURL and DataFile
// properties once it is shown, and any other scene through its "Open" commands.
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolButton;
class FrameClock;
class TDrivingThread;
class TZvOpenGL;
class TZvProgress;
class TupfPluginManager;

class TActiveFormX : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString DataURL READ DataURL WRITE SetDataURL)
    Q_PROPERTY(QString DataFile READ DataFile WRITE SetDataFile)

public:
    explicit TActiveFormX(QWidget* parent = nullptr);
    ~TActiveFormX() override;
    TActiveFormX(const TActiveFormX&) = delete;
    TActiveFormX& operator=(const TActiveFormX&) = delete;

    // Kept exactly as the host sets them; only the activation reads them.
    QString DataURL() const { return dataURL_; }
    void SetDataURL(const QString& value) { dataURL_ = value; }
    QString DataFile() const { return dataFile_; }
    void SetDataFile(const QString& value) { dataFile_ = value; }

    // Form state.
    bool Activated = false;
    bool Closing = false;
    bool Loading = false;
    bool Modified = false;
    bool Saved = false;
    // [0] the open scene, [1]..[4] the recent files, most recent first.
    std::array<std::string, 5> FileNames;
    std::string SceneFolder;
    std::string FontName = "MS Gothic";
    bool FontsPending = false;
    bool TexturesPending = false;
    bool ReloadPending = false;
    std::array<std::string, 4> StatusTexts;
    int32_t LastProgressShown = -1;
    int32_t ProgressValue = 0;

    // The notifications.
    void ActiveFormCreate();
    void ActiveFormShow();
    void ActiveFormActivate();
    void ActiveFormResize();
    void ActiveFormClose();
    void ActiveFormDestroy();

    // The work folder ("KavroWork" in the user's temporary folder) with its Sounds, Video and Save
    // folders, each ending in '/'; empty when the temporary folder cannot be used.
    static std::string WorkFolder();
    static bool CreateWorkFolders();

    // Scene opening.
    void OpenScene(std::string fileName);
    void AddRecentFile(const std::string& fileName);
    void SaveRecentFiles();
    void EnableControls(bool enable);
    void UpdateControlStates();
    void PlaceStartCamera();
    void ButtonOpenClick();
    void MenuFileClick(int n);
    void ReaderProgress(double percent);

    // The product banner of the caption.
    static std::string ProductBanner();

    // The host's dialogs; tests hang in their own so nothing waits for a person.
    std::function<std::string(const std::string& filter, const std::string& folder)> AskSceneFile;
    std::function<void(const std::string& text)> ShowMessage;
    // What the silent message routine was last given ("File Not Found" and the like).
    std::string LastQuietMessage;

    // Frame timing and the traffic worker, from creation to destruction. While TrafficMovement is set
    // (the "Traffic Movement" button's state), every frame starts one traffic step.
    FrameClock& Clock() { return *frameClock_; }
    TDrivingThread& DrivingThread() { return *drivingThread_; }
    bool TrafficMovement = false;
    // Switches traffic movement; movement that starts measures no time from before.
    void SetTrafficMovement(bool on);

    TZvOpenGL* View() const { return view_.get(); }
    TZvProgress* Progress() const { return progress_; }
    TupfPluginManager* PluginManager() const { return pluginManager_.get(); }
    QToolButton* ButtonOpen() const { return buttonOpen_; }
    QMenu* MenuFile() const { return menuFile_; }
    QMenu* MenuReopen() const { return menuReopen_; }
    QAction* MenuOpen() const { return actionOpen_; }
    QAction* MenuRecent(int n) const { return actionRecent_.at(size_t(n - 1)); }
    QStatusBar* StatusBar() const { return statusBar_; }
    QLabel* StatusPanel(int n) const { return statusPanels_.at(size_t(n - 1)); }
    void SetStatusText(int panel, const std::string& text);
    // Paints the view now: the scene's frame when one is open.
    void PaintView();

Q_SIGNALS:
    void OnActivate();
    void OnClick();
    void OnCreate();
    void OnDblClick();
    void OnDestroy();
    void OnDeactivate();
    void OnKeyPress(int16_t& Key);
    void OnPaint();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void InitialiseView();
    void PaintScene();
    void UpdateReopenItems();
    void ReportQuietly(const std::string& message);

    QString dataURL_, dataFile_;
    bool shown_ = false;
    bool closed_ = false;
    bool destroyed_ = false;
    std::unique_ptr<FrameClock> frameClock_;
    std::unique_ptr<TDrivingThread> drivingThread_;
    std::unique_ptr<TZvOpenGL> view_;
    QWidget* viewHolder_ = nullptr;
    QWidget* viewContainer_ = nullptr;
    TZvProgress* progress_ = nullptr;
    std::unique_ptr<TupfPluginManager> pluginManager_;
    QMenuBar* menuBar_ = nullptr;
    QMenu* menuFile_ = nullptr;
    QMenu* menuReopen_ = nullptr;
    QAction* actionOpen_ = nullptr;
    QAction* actionExit_ = nullptr;
    std::array<QAction*, 4> actionRecent_{};
    QToolButton* buttonOpen_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    std::array<QLabel*, 4> statusPanels_{};
};

// The form that is shown, or nullptr: the download progress and the project reach it.
extern TActiveFormX* CurrentForm;
