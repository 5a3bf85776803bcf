#pragma once
#include <cstdint>

#include "foundation/objectmodel/ZvInterfaces.h"

class ScriptClass;

// A plug-in that edits presentation scripts; the control itself edits none.
class IZvScriptEditorPlugin : public IInterface {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x31, 0x22}};
    // Edits the script it is given; 1 when the user accepted the edited script.
    virtual int32_t EditScript(ScriptClass*& script) = 0;

protected:
    ~IZvScriptEditorPlugin() = default;
};
