#pragma once
// What the control offers plug-ins, and the small interfaces through which it calls them back.
// Identifiers and the order of operations are what a plug-in compiles against: never change either.
#include <array>
#include <cstdint>
#include <string>

#include "foundation/plugins/PluginManager.h"

class QMenu;
class QMenuBar;
class TActiveFormX;
class TBitmap;
class TCanvas;
class IZvProject;
struct TRect;

// A plug-in that wants to hear of frames and picks.
class IZvViewEvents : public IInterface {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x16, 0x01}};
    // A frame is being drawn.
    virtual void FrameDrawn() = 0;
    // The user picked something in the view.
    virtual void ObjectSelected() = 0;

protected:
    ~IZvViewEvents() = default;
};

// A plug-in that takes copies of the view's frames. Slots 1 and 3 keep the order plug-ins are built
// against.
class IZvFrameCapture : public IInterface {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x16, 0x02}};
    virtual void Reserved1() = 0;
    // The view's window contents; the bitmap stays the control's.
    virtual void TakeFrame(TBitmap* frame) = 0;
    virtual void Reserved3() = 0;
    virtual bool WantsFrame() = 0;

protected:
    ~IZvFrameCapture() = default;
};

// A plug-in tool with an on/off state. Slot 1 keeps the order plug-ins are built against.
class IZvToolPlugin : public IInterface {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x16, 0x03}};
    virtual void Reserved1() = 0;
    virtual bool IsToolOn() = 0;

protected:
    ~IZvToolPlugin() = default;
};

// How a plug-in carries the integer tag that the services look plug-ins up by; a plug-in without it has
// no tag.
class IZvTaggedPlugin : public IInterface {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x16, 0x04}};
    virtual int32_t GetTag() = 0;

protected:
    ~IZvTaggedPlugin() = default;
};

// The control's services as plug-ins see them. The unnamed slots do nothing (the last answers 0).
class IZvApplicationServices : public IInterface {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x16, 0x05}};
    static constexpr int EventKinds = 17;

    virtual void DrawThumbnail(const TBitmap* graphic, const std::string& caption, const TRect& rect,
                               TCanvas& canvas) = 0;
    virtual void Reserved2(int32_t) = 0;
    virtual void Reserved3(int32_t) = 0;
    virtual void GetCaption(std::string& caption) = 0;
    virtual void GetExePath(std::string& path) = 0;
    virtual double GetTerrainPlanDepth() = 0;
    // The kind's own list (nullptr for a kind above 16): handlers added later show in it.
    virtual void GetEventHandlers(uint8_t kind, TMethodArray*& list) = 0;
    virtual int32_t GetFixedFrameRate() = 0;
    virtual bool IsPrivilegedToolOn() = 0;
    virtual uint8_t GetLanguage() = 0;
    virtual QMenuBar* GetMainMenu() = 0;
    virtual QMenu* GetOptionsMenu() = 0;
    virtual bool FindPluginInterface(const TGUID& iid, void** intf) = 0;
    virtual void GetProject(IZvProject*& project) = 0;
    virtual QMenu* GetToolsMenu() = 0;
    virtual void GetAviFolder(std::string& folder) = 0;
    virtual bool QueryPluginByTag(int32_t tag, bool ask) = 0;
    // The entry's index; -1 for a kind above 16.
    virtual int32_t AddEventHandler(uint8_t kind, const TMethod& handler) = 0;
    virtual void Reserved19(int32_t, int32_t) = 0;
    virtual void Reserved20(int32_t) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetFixedFrameRate(int32_t framesPerSecond) = 0;
    virtual void Reserved23(int32_t) = 0;
    virtual int32_t MessageDlg(const std::string& message, int32_t dialogType, uint32_t buttons,
                               int32_t helpContext) = 0;
    virtual void RemoveEventHandler(uint8_t kind, const TMethod& handler) = 0;
    virtual int32_t Reserved26(int32_t) = 0;

protected:
    ~IZvApplicationServices() = default;
};

// The services object the control's plug-in manager creates by class name.
class TZvApplicationServices : public TupfStandardApplicationServices, public IZvApplicationServices {
    ZV_DECLARE_CLASS(TZvApplicationServices)
public:
    using TupfStandardApplicationServices::TupfStandardApplicationServices;
    ~TZvApplicationServices() override;

    int32_t QueryInterface(const TGUID& iid, void** obj) override {
        return TupfStandardApplicationServices::QueryInterface(iid, obj);
    }
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }

    std::array<TMethodArray, EventKinds> EventHandlers;
    // The form that owns the manager; set by the form once it has made the manager.
    TActiveFormX* Form = nullptr;

    void DrawThumbnail(const TBitmap* graphic, const std::string& caption, const TRect& rect,
                       TCanvas& canvas) override;
    void Reserved2(int32_t) override {}
    void Reserved3(int32_t) override {}
    void GetCaption(std::string& caption) override;
    void GetExePath(std::string& path) override;
    double GetTerrainPlanDepth() override;
    void GetEventHandlers(uint8_t kind, TMethodArray*& list) override;
    int32_t GetFixedFrameRate() override;
    bool IsPrivilegedToolOn() override;
    uint8_t GetLanguage() override;
    QMenuBar* GetMainMenu() override;
    QMenu* GetOptionsMenu() override;
    bool FindPluginInterface(const TGUID& iid, void** intf) override;
    void GetProject(IZvProject*& project) override;
    QMenu* GetToolsMenu() override;
    void GetAviFolder(std::string& folder) override;
    bool QueryPluginByTag(int32_t tag, bool ask) override;
    int32_t AddEventHandler(uint8_t kind, const TMethod& handler) override;
    void Reserved19(int32_t, int32_t) override {}
    void Reserved20(int32_t) override {}
    void SetCaption(const std::string& caption) override;
    void SetFixedFrameRate(int32_t framesPerSecond) override;
    void Reserved23(int32_t) override {}
    int32_t MessageDlg(const std::string& message, int32_t dialogType, uint32_t buttons,
                       int32_t helpContext) override;
    void RemoveEventHandler(uint8_t kind, const TMethod& handler) override;
    int32_t Reserved26(int32_t) override { return 0; }

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    TupfPluginManager* Manager() const { return ZvAs<TupfPluginManager>(Owner()); }
};
