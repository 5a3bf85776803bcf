#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/objectmodel/ZvPoint.h"

// Interface identifiers. They are part of what plug-ins compile against and
// never change between builds.
struct TGUID {
    uint32_t D1;
    uint16_t D2, D3;
    uint8_t D4[8];
    bool operator==(const TGUID& o) const { return std::memcmp(this, &o, sizeof(TGUID)) == 0; }
};

constexpr int32_t S_OK = 0;
constexpr int32_t E_NOINTERFACE = static_cast<int32_t>(0x80004002u);

class TObject;
class IZvProject;

// Interfaces carry no reference count: objects are freed only by their owners.
class IInterface {
public:
    virtual int32_t QueryInterface(const TGUID& iid, void** obj) = 0;
    virtual int32_t _AddRef() = 0;
    virtual int32_t _Release() = 0;

protected:
    ~IInterface() = default;
};

class IZvObject : public IInterface {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x11, 0x01}};
    virtual TObject* GetObject() = 0;
    virtual IZvProject* GetProject() = 0;
    virtual TObject* GetOwner() = 0;

protected:
    ~IZvObject() = default;
};

class IZvDBObject : public IZvObject {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x11, 0x02}};
    virtual std::string GetPlugInData(int32_t key, const std::string& name) = 0;
    virtual void SetPlugInData(int32_t key, const std::string& name, const std::string& value) = 0;
    virtual ZvPointType GetCentre() = 0;

protected:
    ~IZvDBObject() = default;
};

// IZvProject (the scene root as plug-ins see it) is declared in project/ProjectInterfaces.h.
