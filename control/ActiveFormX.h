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
#include <utility>
#include <vector>

#include "foundation/archive/ScenePackage.h"
#include "platform/InputEvents.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class CarInstanceClass;
class DBObjectClass;
class DriverClass;
class RoadClass;
class TFormDriverInstructions;
class FrameClock;
class MessageClass;
class MessageTimerClass;
class ObjectInstanceClass;
class PedestrianClass;
class TFormPedestrian;
class TDrivingThread;
class TZvOpenGL;
class ShadowClass;
class TZvProgress;
class TupfPluginManager;
class TObject;
class IInterface;
class IupfCommand;
class TBitmap;
class TZvPaintBox;

// The message an opening shows for the roads or intersections it left out (ProjectClass::RoadsLeftOut,
// IntersectionsLeftOut) of how many: kind "road", failed "built".
std::string LeftOutText(const std::vector<std::string>& leftOut, int32_t count, const std::string& kind,
                        const std::string& failed);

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
    // Fetches and unpacks the package, then opens its scene; a failure is shown and the open scene stays.
    // Downloads and unpacks the package on a thread of its own while the window goes on answering (its
    // open commands wait), then opens its scene; returns when all that is done, failed or cancelled.
    void OpenPackage(const std::string& dataUrl, const std::string& dataFile);
    bool Downloading() const { return packageFetch_ != nullptr; }
    // Stops a running download (the panel's Cancel); nothing of it stays and nothing is reported.
    void CancelDownload();
    void ActiveFormResize();
    void ActiveFormClose();
    void ActiveFormDestroy();

    // The work folder ("KavroWork" in the user's temporary folder) with its Sounds, Video and Save
    // folders, each ending in '/'; empty when the temporary folder cannot be used.
    static std::string WorkFolder();
    static bool CreateWorkFolders();

    // Scene opening. A scene that fails to open is reported, naming the file and what the reader
    // found, and the scene open before stays.
    void OpenScene(std::string fileName);
    void AddRecentFile(const std::string& fileName);
    void SaveRecentFiles();
    void ReadRecentFiles();
    // The product banner, and the open scene's file when there is one.
    std::string SceneCaption() const;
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
    // Why the last scene that was read could not be opened; empty after one that opened.
    std::string LastOpenError;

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

    // Navigation modes and input. The mode buttons of the "Movement" tool bar form one radio group.
    enum ModeButtonType {
        ButtonLook,
        ButtonInOut,
        ButtonUpDown,
        ButtonFly,
        ButtonSpin,
        ButtonSatellite,
        ButtonPedestrian,
        ButtonDrive,
        ButtonFlightPath,
        ModeButtonCount
    };
    QToolButton* ModeButton(ModeButtonType which) const { return modeButtons_.at(size_t(which)); }
    QToolButton* ButtonPause() const { return buttonPause_; }
    bool IsDown(ModeButtonType which) const;
    // Marks a button down (or up) without running its handler.
    void SetDown(ModeButtonType which, bool down);
    // Presses the button and runs its handler, as a click does.
    void PressAndRun(ModeButtonType which);
    void ButtonClick(ModeButtonType which);
    void ButtonPauseClick();
    void LeaveMode();
    void EnterMode();
    void StopAllModes();
    void SetDriving(bool on);
    void SetFlying(bool on);
    void StartDriving();
    void StopDriving();
    void StartFlightPath();
    void StopFlightPath();
    void SetHeadTurn(int32_t degrees);
    void SetHeadTilt(int32_t degrees);
    void ApplyKeypadLook();
    // Virtual-key codes; the view's window and the form both hand their keys here, each key once.
    void ActiveFormKeyDown(int key, TShiftState shift);
    void ActiveFormKeyUp(int key, TShiftState shift);
    void OpenGLClick(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
    void OpenGLDblClick();
    // The view's pop-up menu at a right click.
    void OpenGLContextPopup(int32_t x, int32_t y);
    // Makes a widget of the view's area one that shows over the view's window when raised.
    static void OverViewWindow(QWidget* widget);
    void OpenGLSelect(TShiftState shift, int32_t pickName);
    void OpenGLMove(double dx, double dy, double dz);
    void OpenGLRotate(double angle);
    void ClearSelection();
    // Whether view pixel (x, y) lies on the position map drawn over the view.
    bool OnPositionMap(int32_t x, int32_t y) const;

    bool EnvironmentMovement = false;
    // How the time-of-day timer moves the scene's clock: a minute or a second a tick, forward or back
    // (presentation scripts set both).
    bool TimeInMinutes = false;
    bool TimeBackward = false;
    bool Driving = false;
    bool FlyingPath = false;
    bool DrivePaused = false;
    bool FlightPaused = false;
    bool CameraFree = false;
    bool ObjectsAnimating = false;
    bool Animating = false;
    DBObjectClass* SelectedObject = nullptr;
    // The instance a presentation script points at: a line runs from it to the view point.
    ObjectInstanceClass* PointedInstance = nullptr;
    ObjectInstanceClass* FollowedInstance = nullptr;
    std::array<std::string, 2> SavedModeTexts;
    std::array<bool, 256> KeysHeld{};
    bool LookFlag = false;
    int32_t VariantNumber = 0;
    int32_t LastClickX = 0, LastClickY = 0;
    // Shared with the flight-path knot drag.
    int32_t LastPickName = 0;
    bool MoveGuard = false;
    // The timed notices and lines over the view.
    MessageClass& Messages() { return *messages_; }
    void ShowTimedMessage(const std::string& text);

    // Camera positions of the scene: the digit keys, "Move &Camera To" of the Camera and pop-up menus.
    void GoToCameraPosition(int32_t i);
    QMenu* MenuCamera() const { return menuCamera_; }
    QMenu* MenuMoveCameraTo() const { return menuMoveCameraTo_; }
    QMenu* PopupMenu3D() const { return popupMenu3D_; }
    QMenu* PopupMoveCameraTo() const { return popupMoveCameraTo_; }
    void MenuMainCameraClick();
    void PopupMenu3DPopup();

    // The frame loop: the view's camera set-up and paint handlers and what they keep.
    void OpenGLSetupCamera();
    void OpenGLPaint(int32_t mode);
    void UpdateAnimating();
    void ResetFrameClock();
    void UpdateStatusBar();
    void FreeRemovedObjects();
    void TimerSunAndMoonTimer();
    void TimerMessagesTimer();
    QTimer* TimerSunAndMoon() const { return timerSunAndMoon_; }
    QTimer* TimerMessages() const { return timerMessages_; }
    // Switches environment movement; movement that starts measures no time from before.
    void SetEnvironmentMovement(bool on);

    // Automatic flight along the pilot's sequence, composed in the "Auto Pilot" dialog (made on first use).
    class TFormAutoPilot* FormAutoPilot() const {
        return formAutoPilot_;
    }
    void StepPilot(double dtMs);
    // The walker of the "Pedestrian" mode and its instructions dialog (made on first use).
    PedestrianClass& Pedestrian() { return *pedestrian_; }
    TFormPedestrian* FormPedestrian() const { return formPedestrian_; }
    // After a projectile's flight: timer 1 runs exactly while traffic moves or the user drives, and
    // the camera paints itself exactly while that timer runs in "Fly About".
    void TorpedoFlightEnded();

    // Presentation scripts: runs (nested runs count levels), their tool bar, corner messages, sounds and
    // videos.
    void StartScriptRun(class ScriptClass* script, bool repeat, int32_t fixedRate);
    void EndScriptRun(bool repeating);
    void ShowScriptMessage(int32_t i);
    void HideScriptMessage(int32_t i);
    void PlayScriptSound(const std::string& file);
    void PlayScriptVideo(const std::string& file);
    void ResetAllInstances();
    void ButtonScriptPlayClick();
    void ButtonScriptPauseClick();
    void ButtonScriptStopClick();
    QToolBar* ToolBarScript() const { return toolBarScript_; }
    QToolButton* ButtonScriptPlay() const { return buttonScriptPlay_; }
    QToolButton* ButtonScriptPause() const { return buttonScriptPause_; }
    QToolButton* ButtonScriptStop() const { return buttonScriptStop_; }
    // Corner 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    class QPlainTextEdit* ScriptMemo(int corner) const { return scriptMemos_.at(size_t(corner)); }
    QWidget* PanelVideo() const { return panelVideo_; }
    class ScriptEngineClass* ScriptEngine() const { return scriptEngine_.get(); }
    class TMediaPlayer* MediaPlayer() const { return mediaPlayer_.get(); }
    int32_t ScriptNesting = 0;
    // Eye and view point while a run is paused.
    std::array<float, 6> ScriptCamera{};
    // Frees engines that finished (or were replaced by a repeat) in an earlier frame.
    void FreeRetiredScriptEngines();
    // The buttons scripts press: down state set, then the button's handler, as a click does.
    enum ScriptButtonType { ScriptButtonPlanView, ScriptButtonTrafficMovement, ScriptButtonEnvironmentMovement };
    void ScriptPressButton(ScriptButtonType which, bool down);
    bool ScriptButtonDown(ScriptButtonType which) const;
    // Down states put back at a run's end, without the handlers.
    void ScriptRestoreButtons(bool planView, bool trafficMovement, bool environmentMovement);
    // Whether a sound device is there; tests hang in their own.
    std::function<bool()> SoundDeviceAvailable;
    // The user's car of the open scene (nullptr without one), its instructions dialog and drive mode.
    DriverClass* Driver() const { return driver_.get(); }
    // A script run puts its own driver in and gives the form's back afterwards.
    void SetDriver(std::unique_ptr<DriverClass> driver);
    std::unique_ptr<DriverClass> TakeDriver();
    TFormDriverInstructions* FormDriverInstructions() const { return formDriverInstructions_; }
    // Shows the dialog filled from the driver; OK places the car and starts drive mode.
    bool RunDriverDialog();
    void StepDrive(double dtMs);
    void DriveKey(int key, TShiftState shift);
    // The camera rides in a traffic car (Ctrl+Alt pick), in drive mode.
    void FollowTrafficCar(CarInstanceClass* car);
    // Ctrl+Alt held: follows or marks the car with the pick name; true when a car had it.
    bool PickCar(TShiftState shift, int32_t pickName);
    // The moving objects are told where the user's car is (nowhere: road nullptr).
    void TellUserCar(RoadClass* road, double distance, double dtMs);
    // Before the scene goes: the lights of a tunnel restored, the driver freed.
    void FreeDriver();
    void CreateDriver();
    // Plug-ins, the overlays over the frame and the distance tool.
    bool IsPrivilegedToolOn();
    void PluginManagerNewCommand(TObject* sender, IInterface* plugin, IupfCommand* command);
    void MenuToolsClick();
    // Takes the plug-ins' commands out of "&Tools" (their handlers are code of the packages).
    void RemovePluginCommands();
    QMenuBar* MainMenu() const { return menuBar_; }
    // "&Tools" with its own items "Test", "Memory Watch..." and "&View Textures...".
    QMenu* ToolsMenu();
    // The identity that makes a plug-in privileged: setting "Plugins"/"PrivilegedIdentity", read at each
    // call; empty (nobody) by default.
    static std::string PrivilegedIdentity();
    // The last frame handed to plug-ins that asked for one; made on first use.
    TBitmap* FrameBitmap() const { return frameBitmap_.get(); }
    void NotifyPluginsOfFrame();
    void NotifyPluginsOfSelection();
    // 0 off, 1 waiting for the first object, 2 for the second, 3 both chosen.
    int32_t DistanceStep = 0;
    DBObjectClass* DistanceFirst = nullptr;
    DBObjectClass* DistanceSecond = nullptr;
    void StartDistanceTool(bool on);
    // Ends the tool and takes its messages away, without a repaint.
    void EndDistanceTool();
    void DistanceToolPick();
    void PopupDistanceBetweenClick();
    // The plan distance between the two chosen objects' centres.
    double DistanceBetween() const;
    QLabel* PanelPointToText() const { return panelPointToText_; }
    // The picture of the position map, painted when a scene opens.
    TZvPaintBox& MiniPlan();
    void DrawDistanceLine();
    void DrawPointingLabel();
    void DrawCompass();
    void DrawPositionMap();
    void DrawProjectLogo();

    // Commands: the tool bars of the control bar, the main menus and the commands the form carries out.
    QToolBar* ToolBarStart() const { return toolBarStart_; }
    QToolBar* ToolBarOpenGLControls() const { return toolBarOpenGLControls_; }
    QToolBar* ToolBarOptions() const { return toolBarOptions_; }
    QToolBar* ToolBarLoad() const { return toolBarLoad_; }
    QToolBar* ToolBarEdit() const { return toolBarEdit_; }
    QToolBar* ToolBarStuff() const { return toolBarStuff_; }
    QToolBar* ToolBarHelp() const { return toolBarHelp_; }
    QWidget* ControlBar() const { return controlBar_; }
    QLabel* LogoPanel() const { return logoPanel_; }
    QMenu* MenuEdit() const { return menuEdit_; }
    QMenu* MenuOptions() const { return menuOptions_; }
    QMenu* MenuHelp() const { return menuHelp_; }
    QMenu* MenuTools() const { return menuTools_; }
    QMenu* MenuToolbars() const { return menuToolbars_; }
    QMenu* MenuBeforeAfter() const { return menuBeforeAfter_; }
    // "&File", "&Edit", "&Camera", "&Options", "&Help", "&Tools".
    std::vector<QMenu*> MainMenus() const;
    QToolButton* ButtonDisplayTool() const { return buttonDisplayTool_; }
    QToolButton* ButtonTrafficMovement() const { return buttonTrafficMovement_; }
    QToolButton* ButtonEnvironment() const { return buttonEnvironment_; }
    QToolButton* Button2D() const { return button2D_; }
    QToolButton* ButtonScripts() const { return buttonScripts_; }
    QToolButton* ButtonTrafficGenerators() const { return buttonTrafficGenerators_; }
    QToolButton* ButtonRunTrafficSimulation() const { return buttonRunTrafficSimulation_; }
    QToolButton* ButtonResetTraffic() const { return buttonResetTraffic_; }
    QToolButton* ButtonReloadTextures() const { return buttonReloadTextures_; }
    QComboBox* ComboBoxBeforeAfter() const { return comboBoxBeforeAfter_; }
    void ButtonTrafficMovementClick();
    void ButtonEnvironmentClick();
    void Button2DClick();
    void ButtonDisplayToolClick();
    void ButtonScriptsClick();
    void ButtonPresentationTrafficGeneratorClick();
    void MenuRunTrafficSimulationClick();
    void ButtonResetTrafficClick();
    void ButtonReloadTexturesClick();
    void MenuRecastShadowsClick();
    void MenuOptionsPopup();
    void MenuToolbarsPopup();
    void HideToolWindows(bool visualOptions, bool view2D);
    // Throws when the name is none of the project's variants.
    void SelectVariant(const std::string& name);
    void FillVariantList(bool reset);
    // n counts the non-empty variant names from 0.
    void SelectVariantByNumber(int32_t n);
    // Script and traffic tool windows: the two lists are made on first use and kept; the run dialog
    // is made for each run. Traffic resets the form starts first stop the camera following a car.
    class TFormScriptListEditor* FormScriptListEditor();
    class TFormTrafficGeneratorListEditor* FormTrafficGeneratorListEditor();
    void StopFollowingTrafficCar();
    // Visual options: the window (made on first use) and what it changes in the form.
    class TFormDisplayEditor* DisplayEditor();
    // A car entering or leaving a tunnel locks or frees the window's light items (made when needed).
    void WireTunnelLighting(bool on);
    ShadowClass* Shadow() const { return shadow_.get(); }
    class SoundSystemClass* SoundSystem() const { return soundSystem_.get(); }
    // Makes the form's sound system when it has none; the one it has (available or not).
    class SoundSystemClass* MakeSoundSystem();
    void FreeSoundSystem();
    // The 2D map window ("Orthographic View"): made on first use and kept; freed before the view it
    // links to (FreeForm2D).
    class TForm2D* Form2D();
    void FreeForm2D();
    class TForm2D* Form2DWindow = nullptr;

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
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void InitialiseView();
    void KeepKeyboardWithView();
    void ReturnKeyboardToView();
    void BuildNavigationControls();
    void FillCameraPositionItems(QMenu* menu);
    void StepNavigationMode(double dtMs);
    void ClampFreeCamera();
    void DrawOverlays(int32_t mode);
    bool SelectFromList(const std::vector<DBObjectClass*>& objects, int32_t pickName);
    void ModeKey(int key, TShiftState shift);
    bool HasFlightPaths() const;
    void UpdateReopenItems();
    void ReportQuietly(const std::string& message);
    // The open itself: failure names what went wrong (empty when nothing did), detail what the reader said.
    void OpenSceneFile(std::string& fileName, std::string& failure, std::string& detail);
    void ReportOpenFailure(const std::string& what, const std::string& fileName, const std::string& detail);
    bool restoringScene_ = false;

    QString dataURL_, dataFile_;
    // The opened package's own folder, removed with the form.
    TScenePackageFolder packageFolder_;
    // The package download running, while OpenPackage waits for it.
    TScenePackageFetch* packageFetch_ = nullptr;
    // The opened package's scene file and the package's address: the recent files name the package,
    // since the scene's folder does not outlive the form.
    std::pair<std::string, std::string> packageScene_;
    // The size of that package as it was received: its scene's memory budget follows it.
    int64_t packageBytes_ = 0;
    bool shown_ = false;
    bool closed_ = false;
    bool destroyed_ = false;
    std::unique_ptr<FrameClock> frameClock_;
    std::unique_ptr<TDrivingThread> drivingThread_;
    std::unique_ptr<TZvOpenGL> view_;
    std::unique_ptr<ShadowClass> shadow_;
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
    QToolBar* toolBarOpenGLControls_ = nullptr;
    std::array<QToolButton*, ModeButtonCount> modeButtons_{};
    QToolButton* buttonPause_ = nullptr;
    QMenu* menuCamera_ = nullptr;
    QMenu* menuMoveCameraTo_ = nullptr;
    QMenu* popupMenu3D_ = nullptr;
    QMenu* popupMoveCameraTo_ = nullptr;
    QTimer* timerSunAndMoon_ = nullptr;
    QTimer* timerMessages_ = nullptr;
    std::unique_ptr<MessageTimerClass> messageTimer_;
    std::unique_ptr<MessageClass> messages_;
    class TFormAutoPilot* formAutoPilot_ = nullptr;
    bool RunAutoPilotDialog();
    void FlightPathKey(bool up, bool down);
    std::unique_ptr<PedestrianClass> pedestrian_;
    TFormPedestrian* formPedestrian_ = nullptr;
    // Presentation scripts.
    void BuildScriptControls();
    void StepScriptEngine();
    QToolButton* ScriptButton(ScriptButtonType which) const;
    bool OpenScriptMedia(const std::string& path);
    std::unique_ptr<class ScriptEngineClass> scriptEngine_;
    std::vector<std::unique_ptr<class ScriptEngineClass>> retiredScriptEngines_;
    std::unique_ptr<class TMediaPlayer> mediaPlayer_;
    QToolBar* toolBarScript_ = nullptr;
    QToolButton* buttonScriptPlay_ = nullptr;
    QToolButton* buttonScriptPause_ = nullptr;
    QToolButton* buttonScriptStop_ = nullptr;
    std::array<class QPlainTextEdit*, 4> scriptMemos_{};
    QWidget* panelVideo_ = nullptr;
    std::vector<std::pair<QToolBar*, bool>> scriptHiddenToolBars_;
    std::unique_ptr<DriverClass> driver_;
    TFormDriverInstructions* formDriverInstructions_ = nullptr;
    std::unique_ptr<TBitmap> frameBitmap_;
    std::unique_ptr<TZvPaintBox> miniPlan_;
    QLabel* panelPointToText_ = nullptr;

    // Commands.
    void BuildCommandControls();
    // Options menu items that click a tool bar button, with their button.
    std::vector<std::pair<const char*, QToolButton*>> ButtonMenuItems() const;
    void EnableCommandControls(bool enable);
    void UpdateCommandStates();
    void PlacePlanesAtStart();
    void ComboBoxBeforeAfterChange();
    QWidget* controlBar_ = nullptr;
    QLabel* logoPanel_ = nullptr;
    QToolBar *toolBarStart_ = nullptr, *toolBarOptions_ = nullptr, *toolBarLoad_ = nullptr;
    QToolBar *toolBarEdit_ = nullptr, *toolBarStuff_ = nullptr, *toolBarHelp_ = nullptr;
    QMenu *menuEdit_ = nullptr, *menuOptions_ = nullptr, *menuHelp_ = nullptr, *menuTools_ = nullptr;
    QMenu *menuToolbars_ = nullptr, *menuBeforeAfter_ = nullptr;
    QToolButton *buttonDisplayTool_ = nullptr, *buttonTrafficMovement_ = nullptr, *buttonEnvironment_ = nullptr;
    QToolButton *button2D_ = nullptr, *buttonScripts_ = nullptr, *buttonTrafficGenerators_ = nullptr;
    QToolButton *buttonRunTrafficSimulation_ = nullptr, *buttonResetTraffic_ = nullptr;
    QToolButton* buttonReloadTextures_ = nullptr;
    QComboBox* comboBoxBeforeAfter_ = nullptr;
    // Every command by its caption or hint (tool bar buttons with their button), so that enabling and
    // showing can name them as the user sees them; a caption can stand on several bars and menus.
    struct CommandItemType {
        std::string caption;
        QAction* action;
        QToolButton* button;
    };
    std::vector<CommandItemType> commandItems_;
    void SetCommandEnabled(const std::string& caption, bool enabled);
    void SetCommandVisible(const std::string& caption, bool visible);
    class TFormScriptListEditor* formScriptListEditor_ = nullptr;
    class TFormTrafficGeneratorListEditor* formTrafficGeneratorListEditor_ = nullptr;
    class TFormDisplayEditor* formDisplayEditor_ = nullptr;
    std::unique_ptr<class SoundSystemClass> soundSystem_;
};

// The form that is shown, or nullptr: the download progress and the project reach it.
extern TActiveFormX* CurrentForm;

// A stored open-dialog filter, "description|pattern;pattern", as Qt's file dialog takes it.
QString QtFileFilter(const std::string& filter);
