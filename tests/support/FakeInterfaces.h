#pragma once
#include "foundation/objectmodel/ZvInterfaces.h"

namespace test_support {

// QueryInterface of a fake that answers one interface, I, and nothing else.
template <class I> int32_t AnswerOnly(I* self, const TGUID& iid, void** obj) {
    void* found = iid == I::IID ? self : nullptr;
    if (obj) *obj = found;
    return found ? S_OK : E_NOINTERFACE;
}

// The reference counting that scene interfaces do not do.
#define TEST_NO_REFERENCE_COUNT                                                                              \
    int32_t _AddRef() override {                                                                             \
        return 1;                                                                                            \
    }                                                                                                        \
    int32_t _Release() override {                                                                            \
        return 1;                                                                                            \
    }

} // namespace test_support
