/*
 * Sends the state of a view's eight lights to fixed-function OpenGL. GLLightsClass owns one
 * GLOneLightClass per slot, and TZvOpenGL::ApplyLights has each present light write its own
 * settings. GL transforms a light's position and spot direction by the modelview matrix current at
 * the call, so the camera must be in place before the lights are applied. SetDefaultLighting
 * writes to GL directly and leaves the light objects as they are, so a later ApplyLights brings
 * the scene's lights back.
 */
#include "view/opengl/GLLights.h"

#include <GL/gl.h>

#include "foundation/objectmodel/Errors.h"
#include "view/opengl/ZvOpenGL.h"

GLOneLightClass::GLOneLightClass(TZvOpenGL* view, uint32_t glLight) : view_(view), glLight_(glLight) {}

void GLOneLightClass::Apply() {
    if (!IsOn) {
        glDisable(glLight_);
        return;
    }
    // The light's own colours count only with hidden surfaces removed and shading on. Otherwise it
    // gives white ambient light alone, which reaches a surface whatever its normal, so nothing is
    // shaded.
    if (view_->HiddenSurfaceRemoval && !view_->FlatLighting) {
        const GLfloat ambient[] = {Ambient.Red, Ambient.Green, Ambient.Blue, Ambient.Alpha};
        const GLfloat diffuse[] = {Diffuse.Red, Diffuse.Green, Diffuse.Blue, Diffuse.Alpha};
        const GLfloat specular[] = {Specular.Red, Specular.Green, Specular.Blue, Specular.Alpha};
        glLightfv(glLight_, GL_AMBIENT, ambient);
        glLightfv(glLight_, GL_DIFFUSE, diffuse);
        glLightfv(glLight_, GL_SPECULAR, specular);
    } else {
        const GLfloat white[] = {1, 1, 1, 1}, black[] = {0, 0, 0, 1};
        glLightfv(glLight_, GL_AMBIENT, white);
        glLightfv(glLight_, GL_DIFFUSE, black);
        glLightfv(glLight_, GL_SPECULAR, black);
    }
    // The eye light follows the camera: its Position is overwritten on each Apply while it is on,
    // and IsPointLight is not consulted.
    if (glLight_ == GL_LIGHT0) {
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
        const GLPointClass& eye = view_->Camera()->Eye;
        Position = GLPointClass(eye.x, eye.y, eye.z, 1);
    } else if (IsPointLight) {
        Position.w = 1;
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    } else {
        // With w = 0 GL reads x, y, z as the direction towards a light infinitely far away; the
        // default (0, 10, 0, 0) shines from +y.
        Position.w = 0;
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    }
    const GLfloat position[] = {Position.x, Position.y, Position.z, Position.w};
    glLightfv(glLight_, GL_POSITION, position);
    if (IsSpotLight) {
        const GLPointClass& d = SpotLight.Direction;
        // GL reads three values for a spot direction, so w has no effect.
        const GLfloat direction[] = {d.x, d.y, d.z, d.w};
        glLightfv(glLight_, GL_SPOT_DIRECTION, direction);
        glLightf(glLight_, GL_SPOT_EXPONENT, SpotLight.Exponent);
        glLightf(glLight_, GL_SPOT_CUTOFF, SpotLight.Cutoff);
        glLightf(glLight_, GL_CONSTANT_ATTENUATION, SpotLight.ConstantAttenuation);
        glLightf(glLight_, GL_LINEAR_ATTENUATION, SpotLight.LinearAttenuation);
        glLightf(glLight_, GL_QUADRATIC_ATTENUATION, SpotLight.QuadraticAttenuation);
    }
    glEnable(glLight_);
}

GLLightsClass::GLLightsClass(TZvOpenGL* view) {
    for (uint32_t i = 0; i < 8; ++i)
        lights_[i] = std::make_unique<GLOneLightClass>(view, FirstLight + i);
    GLOneLightClass* eye = EyeLight();
    eye->IsOn = true;
    eye->IsPointLight = true;
    if (view && view->Camera()) {
        const GLPointClass& e = view->Camera()->Eye;
        eye->Position = GLPointClass(e.x, e.y, e.z, eye->Position.w);
    }
}

GLLightsClass::~GLLightsClass() = default;

GLOneLightClass* GLLightsClass::GetByIndex(uint32_t glLight) const {
    // Testing the lower bound first matters because the subtraction is unsigned and would wrap.
    // 0x4003 gives slot 3.
    if (glLight < FirstLight || glLight > FirstLight + 7) throw ERangeError();
    return lights_[glLight - FirstLight].get();
}

void GLLightsClass::SetByIndex(uint32_t glLight, GLOneLightClass* light) {
    if (glLight < FirstLight || glLight > FirstLight + 7) throw ERangeError();
    // Null is accepted and empties the slot, which ApplyLights then passes over.
    lights_[glLight - FirstLight].reset(light);
}

void TZvOpenGL::ApplyLights() {
    glEnable(GL_LIGHTING);
    for (uint32_t i = 0; i < 8; ++i)
        if (GLOneLightClass* light = lights_->GetByIndex(GL_LIGHT0 + i)) light->Apply();
}

void TZvOpenGL::SetDefaultLighting() {
    const GLfloat ambient[] = {1, 1, 1, 1}, black[] = {0, 0, 0, 1}, position[] = {0, 1, 30, 0};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, black);
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    for (uint32_t i = 1; i < 8; ++i)
        glDisable(GL_LIGHT0 + i);
}
