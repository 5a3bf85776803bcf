/*
 * Gives points and colours access to their components by a 1-based index, through one shared
 * selector, and copies points in from ZvPointType.
 */
#include "view/opengl/GLPoint.h"

#include "foundation/objectmodel/Errors.h"

namespace {
// Returns a reference picked through member pointers, so one switch serves reading and writing in
// both classes. Index 3 yields z or Blue.
template <class T, class M> M& GLPointComponent(T& owner, int32_t index, M T::*a, M T::*b, M T::*c, M T::*d) {
    switch (index) {
    case 1:
        return owner.*a;
    case 2:
        return owner.*b;
    case 3:
        return owner.*c;
    case 4:
        return owner.*d;
    default:
        throw ERangeError();
    }
}
} // namespace

float GLPointClass::Get(int32_t index) const {
    // The cast only lets a const object use the shared selector; the reference is read, never
    // written.
    auto& self = const_cast<GLPointClass&>(*this);
    return GLPointComponent(self, index, &GLPointClass::x, &GLPointClass::y, &GLPointClass::z,
                            &GLPointClass::w);
}

void GLPointClass::Set(int32_t index, float value) {
    // A bad index throws before the assignment, so the point stays unchanged.
    GLPointComponent(*this, index, &GLPointClass::x, &GLPointClass::y, &GLPointClass::z, &GLPointClass::w) =
        value;
}

void GLPointClass::SetPoint(const ZvPointType& p) {
    x = p.x;
    y = p.y;
    z = p.z;
    w = p.w;
}

float GLColourClass::Get(int32_t index) const {
    auto& self = const_cast<GLColourClass&>(*this);
    return GLPointComponent(self, index, &GLColourClass::Red, &GLColourClass::Green, &GLColourClass::Blue,
                            &GLColourClass::Alpha);
}

void GLColourClass::Set(int32_t index, float value) {
    GLPointComponent(*this, index, &GLColourClass::Red, &GLColourClass::Green, &GLColourClass::Blue,
                     &GLColourClass::Alpha) = value;
}
