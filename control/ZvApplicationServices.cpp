/*
 * Answers plug-in requests from the form, its frame clock, the current project and the plug-in
 * manager, and keeps one list of event handlers for each kind. Form is null until the form sets
 * it, so the methods that reach through it test it first and fall back to an empty, zero, false or
 * null answer, or do nothing. Plug-in lookups walk the manager that owns this object and ask its
 * plug-ins for an interface. Handlers are stored here but not called: a caller fetches a kind's
 * list through GetEventHandlers.
 */
#include "control/ZvApplicationServices.h"

#include <QMenu>
#include <QMenuBar>

#include <algorithm>

#include "control/ActiveFormX.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/InterfacedObject.h"
#include "foundation/settings/Environment.h"
#include "platform/Canvas.h"
#include "platform/ProgramFolder.h"
#include "project/FrameClock.h"
#include "project/ProjectClass.h"
#include "view/opengl/ZvOpenGL.h"

ZV_DEFINE_ABSTRACT_CLASS(TZvApplicationServices, TupfStandardApplicationServices)

TZvApplicationServices::~TZvApplicationServices() {
    for (TMethodArray& list : EventHandlers)
        list.clear();
    Form = nullptr;
}

void* TZvApplicationServices::GetInterface(const TGUID& iid) {
    // The cast matters because the result is a void*: the second base lies at a different address
    // from the object itself, and the caller will use the pointer as an IZvApplicationServices.
    if (iid == IZvApplicationServices::IID) return static_cast<IZvApplicationServices*>(this);
    return TupfStandardApplicationServices::GetInterface(iid);
}

void TZvApplicationServices::DrawThumbnail(const TBitmap* graphic, const std::string& caption,
                                           const TRect& rect, TCanvas& canvas) {
    const TRect cell = rect;
    DrawThumbnailCaption(graphic, caption, canvas, false, cell);
}

void TZvApplicationServices::GetCaption(std::string& caption) {
    caption = Form ? Form->windowTitle().toStdString() : std::string();
}

void TZvApplicationServices::GetExePath(std::string& path) {
    path = platform::ProgramFolder() + "/";
}

double TZvApplicationServices::GetTerrainPlanDepth() {
    return TerrainPlanDepth;
}

void TZvApplicationServices::GetEventHandlers(uint8_t kind, TMethodArray*& list) {
    list = kind < EventKinds ? &EventHandlers[kind] : nullptr;
}

int32_t TZvApplicationServices::GetFixedFrameRate() {
    return Form ? Form->Clock().FixedFrameRate.load() : 0;
}

bool TZvApplicationServices::IsPrivilegedToolOn() {
    return Form && Form->IsPrivilegedToolOn();
}

uint8_t TZvApplicationServices::GetLanguage() {
    return PluginLanguageNumber(Environment());
}

QMenuBar* TZvApplicationServices::GetMainMenu() {
    return Form ? Form->MainMenu() : nullptr;
}

QMenu* TZvApplicationServices::GetOptionsMenu() {
    return Form ? Form->MenuOptions() : nullptr;
}

bool TZvApplicationServices::FindPluginInterface(const TGUID& iid, void** intf) {
    if (TupfPluginManager* manager = Manager())
        for (int i = 0; i < manager->PluginCount(); ++i) {
            void* found = nullptr;
            IInterface* plugin = manager->Plugin(i);
            // The first match in the manager's order wins. A null intf turns the call into a plain
            // test, and when nothing matches *intf is left untouched.
            if (plugin && plugin->QueryInterface(iid, &found) == S_OK && found) {
                if (intf) *intf = found;
                return true;
            }
        }
    return false;
}

void TZvApplicationServices::GetProject(IZvProject*& project) {
    project = CurrentProject ? static_cast<IZvProject*>(CurrentProject) : nullptr;
}

QMenu* TZvApplicationServices::GetToolsMenu() {
    return Form ? Form->ToolsMenu() : nullptr;
}

void TZvApplicationServices::GetAviFolder(std::string& folder) {
    folder = platform::ProgramFolder() + "/AVI";
}

bool TZvApplicationServices::QueryPluginByTag(int32_t tag, bool ask) {
    TupfPluginManager* manager = Manager();
    if (!manager) return false;
    for (int i = 0; i < manager->PluginCount(); ++i) {
        auto* tagged = ZvQuery<IZvTaggedPlugin>(manager->Plugin(i));
        // The first plug-in with the tag settles the answer. If entries 1 and 4 both carry tag 7
        // and ask is true, only entry 1's tool state counts, even when entry 4's tool is on.
        if (!tagged || tagged->GetTag() != tag) continue;
        if (!ask) return true;
        // A tagged plug-in without a tool state answers no rather than failing the caller.
        auto* tool = ZvQuery<IZvToolPlugin>(manager->Plugin(i));
        return tool && tool->IsToolOn();
    }
    return false;
}

int32_t TZvApplicationServices::AddEventHandler(uint8_t kind, const TMethod& handler) {
    if (kind >= EventKinds) return -1;
    TMethodArray& list = EventHandlers[kind];
    const auto it = std::find(list.begin(), list.end(), handler);
    // A handler is held once per kind. With A and B listed, adding A again answers 0 and adding C
    // answers 2, so one removal is enough however often a handler was added.
    if (it != list.end()) return int32_t(it - list.begin());
    list.push_back(handler);
    return int32_t(list.size()) - 1;
}

void TZvApplicationServices::SetCaption(const std::string& caption) {
    if (Form) Form->setWindowTitle(QString::fromStdString(caption));
}

void TZvApplicationServices::SetFixedFrameRate(int32_t framesPerSecond) {
    if (!Form) return;
    // A rate below zero would run the frame clock backwards: it means measuring real time, as 0 does.
    framesPerSecond = std::max(framesPerSecond, 0);
    Form->Clock().FixedFrameRate = framesPerSecond;
    // The view wants milliseconds per frame: 25 frames a second become 40. Zero is passed on as 0
    // to avoid the division, and the clock keeps its rate even when there is no view.
    if (TZvOpenGL* view = Form->View())
        view->FixedFrameTime = framesPerSecond != 0 ? 1000.0 / framesPerSecond : 0;
}

int32_t TZvApplicationServices::MessageDlg(const std::string& message, int32_t dialogType, uint32_t buttons,
                                           int32_t helpContext) {
    return QuietMessageDlg(message, dialogType, buttons, helpContext);
}

void TZvApplicationServices::RemoveEventHandler(uint8_t kind, const TMethod& handler) {
    if (kind >= EventKinds) return;
    TMethodArray& list = EventHandlers[kind];
    const auto it = std::find(list.begin(), list.end(), handler);
    // Erasing closes the gap, so indexes given out by AddEventHandler shift: after entry 0 of
    // three goes, the former entry 2 is entry 1. An unknown handler changes nothing.
    if (it != list.end()) list.erase(it);
}
