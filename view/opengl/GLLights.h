#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "view/opengl/GLPoint.h"

class TZvOpenGL;

class GLSpotLightClass {
public:
    GLPointClass Direction{0, 0, -1, 0};
    float Exponent = 0;
    float Cutoff = 180;
    float ConstantAttenuation = 1;
    float LinearAttenuation = 0;
    float QuadraticAttenuation = 0;
};

// One fixed-function light of a view (GL_LIGHT0 + i).
class GLOneLightClass {
public:
    GLOneLightClass(TZvOpenGL* view, uint32_t glLight);

    bool IsOn = false;
    bool IsPointLight = false;
    GLPointClass Position{0, 10, 0, 0};
    GLColourClass Ambient{0.1f, 0.1f, 0.1f, 1};
    GLColourClass Diffuse{0.9f, 0.9f, 0.9f, 1};
    GLColourClass Specular{0.9f, 0.9f, 0.9f, 1};
    bool IsSpotLight = false;
    GLSpotLightClass SpotLight;
    bool doFlare = false;
    // Set by the flare visibility test of the text and flare unit.
    bool FlareVisible = true;

    uint32_t GLLight() const { return glLight_; }
    TZvOpenGL* View() const { return view_; }
    void Apply();
    // Projects Position with the view's saved matrices and sets FlareVisible
    // when it falls inside the viewport with nothing drawn in front of it.
    void TestFlareVisibility();

private:
    TZvOpenGL* view_;
    uint32_t glLight_;
};

// The eye light (GL_LIGHT0) and Light1 to Light7.
class GLLightsClass {
public:
    explicit GLLightsClass(TZvOpenGL* view);
    ~GLLightsClass();

    static constexpr uint32_t FirstLight = 0x4000; // GL_LIGHT0
    // By GL light number GL_LIGHT0..GL_LIGHT7; any other is a range error.
    GLOneLightClass* GetByIndex(uint32_t glLight) const;
    // Takes ownership of the light; the one it replaces is freed.
    void SetByIndex(uint32_t glLight, GLOneLightClass* light);

    GLOneLightClass* EyeLight() const { return lights_[0].get(); }
    GLOneLightClass* Light(int i) const { return GetByIndex(FirstLight + i); }

private:
    std::array<std::unique_ptr<GLOneLightClass>, 8> lights_;
};
