#include "view/opengl/ZvTimer.h"

#include "platform/MessagePump.h"

ZvTimerClass::ZvTimerClass(TMethod idleEvent, TMethod tick)
    : idleEvent_(std::move(idleEvent)), tick_(std::move(tick)) {
    token_ = TMessagePump::Current().SetIdleHandler([this] { return AppIdle(); });
}

ZvTimerClass::~ZvTimerClass() {
    TMessagePump::Current().RemoveIdleHandler(token_);
}

bool ZvTimerClass::AppIdle() {
    if (idleEvent_) idleEvent_();
    const bool animating = ContinuousAnimation || CameraAnimation;
    if (animating && tick_) tick_();
    // Asked again at once only while something animates: a still view lets the program sleep.
    return !animating;
}
