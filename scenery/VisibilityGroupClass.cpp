/*
 * Builds a group from a number and a name, or with only an owner as number 0 without a name.
 */
#include "scenery/VisibilityGroupClass.h"

ZV_DEFINE_CLASS(VisibilityGroupClass, DBObjectClass)

VisibilityGroupClass::VisibilityGroupClass(TObject* owner) : DBObjectClass(owner) {}

VisibilityGroupClass::VisibilityGroupClass(TObject* owner, int32_t number, const std::string& name)
    : DBObjectClass(owner), number(number), name(name) {}
