// Presentation script runs on the form: the script tool bar, the corner messages, sounds and videos.
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "control/ActiveFormX.h"
#include "control/PlacedInstances.h"
#include "platform/Canvas.h"
#include "control/ScriptEngineClass.h"
#include "models/instances/ObjectInstance.h"
#include "platform/DebugLog.h"
#include "platform/Folders.h"
#include "platform/MediaPlayer.h"
#include "platform/ProgramFolder.h"
#include "platform/SoundDevice.h"
#include "project/FrameClock.h"
#include "project/ProjectClass.h"
#include "project/ScriptClass.h"
#include "view/opengl/GLCamera.h"
#include "view/opengl/ZvOpenGL.h"
#include "view/opengl/ZvTimer.h"

namespace form_scripts {

// What the sound layer plays, and the containers Qt Multimedia's FFmpeg backend opens that the
// scenes' videos were made in.
const char* const SoundExtensions[] = {".wav"};
// Must be in lower case, because names are lowered before they are compared.
const char* const VideoExtensions[] = {".avi", ".mpg", ".mpeg", ".mp4", ".wmv"};

// Scene text names the file; it may only name a bare file of an allowed kind, never a path.
template <size_t N> bool AcceptableMediaName(const std::string& name, const char* const (&extensions)[N]) {
    if (name.empty() || name == "." || name == "..") return false;
    // Separators and the colon would let a name lead out of the folder that FindMediaFile puts
    // before it.
    if (name.find_first_of("/\\:") != std::string::npos) return false;
    // Control characters are refused; bytes from 128 up pass, so accented names can be used.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32) return false;
    // The last dot decides: "clip.old.AVI" gives ".avi" and is accepted as a video. A name without
    // a dot is refused, and so is ".wav" alone, which has nothing before its dot.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = name.substr(dot);
    // The parameter is an unsigned char because tolower is undefined for negative values other
    // than EOF.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(std::begin(extensions), std::end(extensions), ext) != std::end(extensions);
}

// The work folder's copy (what the scene carried) first, then the program's own.
std::string FindMediaFile(const std::string& folder, const std::string& name) {
    // The work folder is joined without a slash, so its path has to end in one. An empty work
    // folder is skipped, and the result is empty when neither place has the file.
    const std::string work = TActiveFormX::WorkFolder();
    for (const std::string& base : {work.empty() ? std::string() : work + folder + "/",
                                    platform::ProgramFolder() + "/" + folder + "/"}) {
        if (base.empty()) continue;
        // Scenes name their files in any letter case.
        const std::string path = platform::ResolveScenePath(name, base);
        if (QFile::exists(QString::fromStdString(path))) return path;
    }
    return {};
}

// Delphi colours keep red in the lowest byte; system colours (the message editor's tooltip colour)
// resolve through the platform.
QColor FromColourRef(int32_t c) {
    // fromRgba keeps the alpha of the value, which QColor's plain QRgb constructor would ignore.
    return QColor::fromRgba(ColorToArgb(uint32_t(c)));
}

} // namespace form_scripts

// Needs viewHolder_, the parent of the memos and the video panel. Everything is built hidden and
// shown only by a script run.
void TActiveFormX::BuildScriptControls() {
    toolBarScript_ = new QToolBar("Script", this);
    toolBarScript_->setObjectName("ToolBarScript");
    auto add = [this](const char* name, const char* caption, void (TActiveFormX::*handler)()) {
        auto* button = new QToolButton(toolBarScript_);
        button->setObjectName(name);
        button->setText(caption);
        button->setCheckable(true);
        // Buttons under the same parent exclude each other, so one of Play, Pause and Stop is down
        // at a time.
        button->setAutoExclusive(true);
        toolBarScript_->addWidget(button);
        // The clicked signal comes from the user, not from setChecked, so code can set a button's
        // state without running its handler.
        connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
        return button;
    };
    // The menus are shut while a script runs: Alt and the marked letter reach these from the keyboard.
    buttonScriptPlay_ = add("ButtonScriptPlay", "&Play", &TActiveFormX::ButtonScriptPlayClick);
    buttonScriptPause_ = add("ButtonScriptPause", "P&ause", &TActiveFormX::ButtonScriptPauseClick);
    buttonScriptStop_ = add("ButtonScriptStop", "&Stop", &TActiveFormX::ButtonScriptStopClick);
    toolBarScript_->hide();

    static const char* const memoNames[] = {"MemoTL", "MemoTR", "MemoBL", "MemoBR"};
    // The index is a script message's position: 0 top left, 1 top right, 2 bottom left, 3 bottom
    // right. ShowScriptMessage relies on this order.
    for (size_t i = 0; i < scriptMemos_.size(); ++i) {
        auto* memo = new QPlainTextEdit(viewHolder_);
        memo->setObjectName(memoNames[i]);
        memo->setReadOnly(true);
        memo->setFrameShape(QFrame::NoFrame);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        OverViewWindow(memo);
        memo->hide();
        scriptMemos_[i] = memo;
    }
    // Serves as the media player's display, which OpenScriptMedia sets when it creates the player.
    panelVideo_ = new QWidget(viewHolder_);
    panelVideo_->setObjectName("PanelVideo");
    OverViewWindow(panelVideo_);
    panelVideo_->hide();
}

void TActiveFormX::StartScriptRun(ScriptClass* script, bool repeat, int32_t fixedRate) {
    using namespace form_scripts;
    if (!view_) return;
    // Counts the starts since the last full end. The first run makes it 1; a repeat makes it 2, 3
    // and so on, because EndScriptRun leaves it alone when repeating.
    ++ScriptNesting;
    SelectedObject = nullptr;
    HideToolWindows(true, true);
    ResetAllInstances();
    // Plan view keeps its present state, while traffic and environment movement are both switched
    // off for the run.
    ScriptRestoreButtons(ScriptButtonDown(ScriptButtonPlanView), false, false);
    buttonScriptPlay_->setChecked(true);
    // A repeat starts from inside the old engine's step: that engine lives until the next frame.
    if (scriptEngine_) retiredScriptEngines_.push_back(std::move(scriptEngine_));
    scriptEngine_ = std::make_unique<ScriptEngineClass>(*this, view_.get(), false, repeat);
    // Set before Start, so that the rate already holds when the script begins. Above 0 it takes
    // the place of the frame clock's rate in StepScriptEngine.
    scriptEngine_->FixedRate = fixedRate;
    scriptEngine_->Start(script);
    if (view_->IdleHook) view_->IdleHook->ContinuousAnimation = true;
    // On a repeat the tool bars and menus are already put away. Going on would record the bars as
    // hidden, and the end of the run could not bring them back.
    if (ScriptNesting != 1) return;
    scriptHiddenToolBars_.clear();
    for (QToolBar* bar : {toolBarOpenGLControls_, toolBarOptions_, toolBarStart_})
        if (bar) {
            // Visibility is noted before hiding, so a bar the user had already closed stays closed
            // after the run.
            scriptHiddenToolBars_.emplace_back(bar, bar->isVisible());
            bar->hide();
        }
    if (auto* box = qobject_cast<QVBoxLayout*>(layout())) {
        // The bar is taken out of the layout first, so that a later run moves it to the top
        // instead of entering it a second time.
        box->removeWidget(toolBarScript_);
        box->insertWidget(0, toolBarScript_);
    }
    toolBarScript_->show();
    for (QMenu* menu : MainMenus())
        if (menu) menu->menuAction()->setEnabled(false);
}

// Between repeats only the instances, the pointing line and the corner messages are cleared. The
// sound or video, the nesting count, the script bar and the disabled menus carry on until the
// final end.
void TActiveFormX::EndScriptRun(bool repeating) {
    using namespace form_scripts;
    if (!repeating) {
        if (mediaPlayer_) mediaPlayer_->Stop();
        ScriptNesting = 0;
    }
    ResetAllInstances();
    PointedInstance = nullptr;
    for (QPlainTextEdit* memo : scriptMemos_)
        memo->hide();
    if (repeating) return;
    toolBarScript_->hide();
    for (auto& [bar, visible] : scriptHiddenToolBars_)
        bar->setVisible(visible);
    scriptHiddenToolBars_.clear();
    for (QMenu* menu : MainMenus())
        if (menu) menu->menuAction()->setEnabled(true);
}

void TActiveFormX::ResetAllInstances() {
    ForEachPlacedInstance([](ObjectInstanceClass& object) { object.ExecuteCommand("* RESET *", 0); });
}

void TActiveFormX::ShowScriptMessage(int32_t i) {
    using namespace form_scripts;
    // Any negative number hides all four corners. Messages are numbered from 1, so 0 and numbers
    // above the count do nothing.
    if (i < 0) {
        for (QPlainTextEdit* memo : scriptMemos_)
            memo->hide();
        return;
    }
    if (!CurrentProject || i < 1 || i > CurrentProject->GetScriptMessageCount()) return;
    const ScriptMessageType& message = CurrentProject->scriptMessageList[size_t(i)];
    // Four corners; a message of any other position has nowhere to go.
    if (message.position > 3) return;
    QPlainTextEdit* memo = scriptMemos_[message.position];
    QFont font(QString::fromStdString(message.fontName));
    // Qt accepts only point sizes above 0; otherwise the font keeps its default size.
    if (message.fontSize > 0) font.setPointSize(message.fontSize);
    font.setBold(message.fontStyle.Contains(TFontStyle::fsBold));
    font.setItalic(message.fontStyle.Contains(TFontStyle::fsItalic));
    font.setUnderline(message.fontStyle.Contains(TFontStyle::fsUnderline));
    font.setStrikeOut(message.fontStyle.Contains(TFontStyle::fsStrikeOut));
    memo->setFont(font);
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Base, FromColourRef(message.colour));
    palette.setColor(QPalette::Text, FromColourRef(message.fontColour));
    memo->setPalette(palette);
    memo->setAutoFillBackground(true);
    memo->resize(std::max(message.width, 0), std::max(message.height, 0));
    QStringList lines;
    for (size_t k = 1; k <= 10; ++k)
        lines << QString::fromStdString(message.lines[k]);
    memo->setPlainText(lines.join('\n'));
    const int w = viewHolder_->width(), h = viewHolder_->height();
    const bool right = message.position == 1 || message.position == 3;
    const bool bottom = message.position >= 2;
    // Keeps 50 pixels from the edges and needs the size set above. In a holder of 800 by 600 a
    // memo of 200 by 100 at position 3 goes to 550, 450; at position 0 it goes to 50, 50.
    memo->move(right ? w - memo->width() - 50 : 50, bottom ? h - memo->height() - 50 : 50);
    QTextCursor cursor = memo->textCursor();
    cursor.clearSelection();
    memo->setTextCursor(cursor);
    memo->show();
    memo->raise();
}

void TActiveFormX::HideScriptMessage(int32_t i) {
    if (!CurrentProject || i < 0 || i > CurrentProject->GetScriptMessageCount()) return;
    const uint8_t position = CurrentProject->scriptMessageList[size_t(i)].position;
    // The memo belongs to the corner, not to the message: hiding a message also hides a later one
    // shown in the same corner.
    if (position <= 3) scriptMemos_[position]->hide();
}

// One player serves sounds and videos, so opening a file takes the player over from the one
// before. The result is true on every return and does not report success; callers catch
// exceptions, and OnError deals with what the player reports.
bool TActiveFormX::OpenScriptMedia(const std::string& path) {
    if (!mediaPlayer_) {
        mediaPlayer_ = std::make_unique<TMediaPlayer>();
        mediaPlayer_->SetDisplay(panelVideo_);
        // The player's notification: once it stops, the panel goes and the file is let go.
        mediaPlayer_->OnStopped = [this] {
            if (mediaPlayer_->Mode() != TMediaPlayer::mpStopped) return;
            panelVideo_->hide();
            // An empty file name also tells the Play and Pause buttons that there is no medium to
            // resume or pause.
            mediaPlayer_->ClearFileName();
        };
        mediaPlayer_->OnError = [this](const std::string& text) {
            DebugLog("media player: " + text);
            // A visible panel marks a video. PlayScriptSound hides it, so a sound's error is
            // logged without a message to the user.
            if (panelVideo_->isVisible()) {
                panelVideo_->hide();
                ShowTimedMessage("Sorry, No Video Avaliable");
            }
        };
    }
    mediaPlayer_->Open(path);
    return true;
}

void TActiveFormX::PlayScriptSound(const std::string& file) {
    using namespace form_scripts;
    if (!AcceptableMediaName(file, SoundExtensions)) {
        DebugLog("script sound skipped, not a sound file name: " + file);
        return;
    }
    // If SoundDeviceAvailable is set, its answer replaces the query to the sound device.
    const bool device = SoundDeviceAvailable ? SoundDeviceAvailable() : platform::SoundDevice::OutputDeviceListed();
    if (!device) {
        ShowTimedMessage("Sorry, No Sound Avaliable");
        return;
    }
    const std::string path = FindMediaFile("Sounds", file);
    // A missing sound is passed over in silence, whereas a missing video brings up a message.
    if (path.empty()) return;
    try {
        OpenScriptMedia(path);
        // The sound has taken the player from any video, so the panel would have nothing left to
        // show.
        panelVideo_->hide();
        mediaPlayer_->Play();
    } catch (const std::exception& e) {
        DebugLog("script sound " + path + ": " + e.what());
    }
}

void TActiveFormX::PlayScriptVideo(const std::string& file) {
    using namespace form_scripts;
    if (!AcceptableMediaName(file, VideoExtensions)) {
        DebugLog("script video skipped, not a video file name: " + file);
        return;
    }
    // Each failure in here is thrown to the one handler below, so a missing, unreadable or
    // unplayable file ends the same way: logged, panel hidden, user told.
    try {
        const std::string path = FindMediaFile("Video", file);
        if (path.empty()) throw std::runtime_error("not found");
        // Opened only to find out whether the file can be read before the player gets it; nothing
        // is read from the stream.
        std::ifstream readable(path, std::ios::binary);
        if (!readable) throw std::runtime_error("cannot be read");
        OpenScriptMedia(path);
        int w = 0, h = 0;
        mediaPlayer_->DisplayRect(w, h);
        // The picture's own size once the backend knows it.
        if (w <= 0 || h <= 0) w = 320, h = 240;
        panelVideo_->resize(w, h);
        // Shown before Play, because OnError takes the visible panel as the sign that a video is
        // running.
        panelVideo_->show();
        panelVideo_->raise();
        mediaPlayer_->Play();
    } catch (const std::exception& e) {
        DebugLog("script video " + file + ": " + e.what());
        panelVideo_->hide();
        ShowTimedMessage("Sorry, No Video Avaliable");
    }
}

void TActiveFormX::ButtonScriptPlayClick() {
    buttonScriptPlay_->setChecked(true);
    // Only a paused script can be resumed; at other times the click just leaves the button down.
    if (!scriptEngine_ || !scriptEngine_->IsPaused()) return;
    GLCameraClass& camera = *view_->Camera();
    // Goes back to the view stored at the pause, dropping any camera movement made since, so the
    // script continues from where it stood. The w parts are not stored and keep their present
    // values.
    camera.Eye = GLPointClass(ScriptCamera[0], ScriptCamera[1], ScriptCamera[2], camera.Eye.w);
    camera.ViewPoint = GLPointClass(ScriptCamera[3], ScriptCamera[4], ScriptCamera[5], camera.ViewPoint.w);
    scriptEngine_->SetPaused(false);
    ResetFrameClock();
    if (mediaPlayer_ && !mediaPlayer_->FileName().empty()) mediaPlayer_->Play();
}

void TActiveFormX::ButtonScriptPauseClick() {
    buttonScriptPause_->setChecked(true);
    if (!scriptEngine_ || scriptEngine_->IsPaused()) return;
    const GLCameraClass& camera = *view_->Camera();
    // The order is eye x, y, z and then view point x, y, z; the Play and Stop handlers read the
    // six values back by index.
    ScriptCamera = {camera.Eye.x,       camera.Eye.y,       camera.Eye.z,
                    camera.ViewPoint.x, camera.ViewPoint.y, camera.ViewPoint.z};
    scriptEngine_->SetPaused(true);
    if (mediaPlayer_ && !mediaPlayer_->FileName().empty()) mediaPlayer_->Pause();
}

void TActiveFormX::ButtonScriptStopClick() {
    buttonScriptStop_->setChecked(true);
    if (!scriptEngine_) return;
    // After a pause the camera is first put back to the script's own view, so Finish does not
    // start from wherever the user moved it.
    if (scriptEngine_->IsPaused()) {
        GLCameraClass& camera = *view_->Camera();
        camera.Eye = GLPointClass(ScriptCamera[0], ScriptCamera[1], ScriptCamera[2], camera.Eye.w);
        camera.ViewPoint = GLPointClass(ScriptCamera[3], ScriptCamera[4], ScriptCamera[5], camera.ViewPoint.w);
    }
    scriptEngine_->Finish(true);
}

void TActiveFormX::FreeRetiredScriptEngines() {
    // A busy engine is still inside its own step, and deleting it would pull the object from under
    // running code. It stays in the list until a later call finds it idle.
    std::erase_if(retiredScriptEngines_, [](const std::unique_ptr<ScriptEngineClass>& e) { return !e->Busy(); });
}

void TActiveFormX::StepScriptEngine() {
    FreeRetiredScriptEngines();
    if (!scriptEngine_) return;
    // A running engine is stepped, and one that is no longer running is destroyed. A busy engine
    // is left alone in both cases, so a nested call neither enters its step again nor deletes it.
    if (scriptEngine_->IsRunning() && !scriptEngine_->Busy()) {
        const int32_t rate = scriptEngine_->FixedRate > 0 ? scriptEngine_->FixedRate : frameClock_->FixedFrameRate.load();
        // The step may start a repeat, which puts a new engine into scriptEngine_, so nothing
        // after this call may count on it being the same one.
        scriptEngine_->Step(rate);
    } else if (!scriptEngine_->Busy()) {
        scriptEngine_.reset();
    }
}

// Any value other than the two named ones gives the environment button. The result can be null,
// and the callers test for that.
QToolButton* TActiveFormX::ScriptButton(ScriptButtonType which) const {
    switch (which) {
    case ScriptButtonPlanView:
        return button2D_;
    case ScriptButtonTrafficMovement:
        return buttonTrafficMovement_;
    default:
        return buttonEnvironment_;
    }
}

bool TActiveFormX::ScriptButtonDown(ScriptButtonType which) const {
    QToolButton* button = ScriptButton(which);
    // A button that does not exist counts as up.
    return button && button->isChecked();
}

void TActiveFormX::ScriptPressButton(ScriptButtonType which, bool down) {
    QToolButton* button = ScriptButton(which);
    if (!button) return;
    // setChecked does not send clicked, so the state is set first and the click handler is then
    // called by hand, as if the user had pressed the button. ScriptRestoreButtons sets states
    // without these handlers.
    button->setChecked(down);
    switch (which) {
    case ScriptButtonPlanView:
        Button2DClick();
        break;
    case ScriptButtonTrafficMovement:
        ButtonTrafficMovementClick();
        break;
    default:
        ButtonEnvironmentClick();
        break;
    }
}

void TActiveFormX::ScriptRestoreButtons(bool planView, bool trafficMovement, bool environmentMovement) {
    // Only the down state is put back for the three buttons. For plan view that is all that
    // happens here, since Button2DClick is not called.
    const std::pair<ScriptButtonType, bool> states[] = {{ScriptButtonPlanView, planView},
                                                        {ScriptButtonTrafficMovement, trafficMovement},
                                                        {ScriptButtonEnvironmentMovement, environmentMovement}};
    for (const auto& [which, down] : states)
        if (QToolButton* button = ScriptButton(which)) button->setChecked(down);
    // The form keeps the movement switches beside their buttons; they follow the down states.
    SetTrafficMovement(trafficMovement);
    // Set directly because no click handler runs here; without these calls the buttons and the
    // movement could disagree.
    SetEnvironmentMovement(environmentMovement);
}
