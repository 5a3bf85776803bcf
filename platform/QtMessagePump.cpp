/*
 * Runs window timers and an idle callback on Qt's event loop through one internal QObject. Timer
 * ticks reach it as Qt timer events and are mapped back to the target and id that asked for them.
 * Events seen by the application's filter arm the idle hook; when the dispatcher is about to
 * block, an armed hook posts an idle event, which calls the handler. The application must exist
 * before the pump, whose constructor alone attaches the filter and the dispatcher connection.
 */
#include "platform/QtMessagePump.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <map>

namespace qtmessagepump {
const QEvent::Type kIdleEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}

struct TQtMessagePump::Impl : public QObject {
    TQtMessagePump* pump = nullptr;
    std::map<std::pair<TTimerTarget*, int>, int> timers; // -> Qt timer id
    // The reverse of timers; both maps must gain and lose an entry together.
    std::map<int, std::pair<TTimerTarget*, int>> byQtId;
    // Armed: an event came since the handler last said it was done, so the
    // next time the loop runs dry the handler is called.
    bool armed = true;
    // True while an idle event waits in the queue, so that no second one is added.
    bool idlePosted = false;
    QMetaObject::Connection aboutToBlock;

    void PostIdle() {
        if (idlePosted) return;
        idlePosted = true;
        QCoreApplication::postEvent(this, new QEvent(qtmessagepump::kIdleEvent), Qt::LowEventPriority);
    }

    void LoopRunsDry() {
        if (armed && pump->HasIdleHandler()) {
            // Disarmed before posting, so that once the handler answers true the loop can sleep
            // until another event arms it.
            armed = false;
            PostIdle();
        }
    }

    bool event(QEvent* e) override {
        if (e->type() == qtmessagepump::kIdleEvent) {
            // Cleared before the call, or PostIdle would drop the repeat that a false answer asks
            // for.
            idlePosted = false;
            if (!pump->CallIdle()) PostIdle();
            return true;
        }
        return QObject::event(e);
    }

    void timerEvent(QTimerEvent* e) override {
        auto it = byQtId.find(e->timerId());
        if (it == byQtId.end()) return;
        // A copy, because TimerFired may kill or restart this timer and so erase the map entry.
        auto key = it->second;
        key.first->TimerFired(key.second);
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        // Any event but the pump's own idle call: a window timer's tick may start an animation too.
        if (e->type() != qtmessagepump::kIdleEvent) armed = true;
        return QObject::eventFilter(watched, e);
    }
};

TQtMessagePump::TQtMessagePump() : impl_(std::make_unique<Impl>()) {
    impl_->pump = this;
    QCoreApplication* app = QCoreApplication::instance();
    if (app) app->installEventFilter(impl_.get());
    if (auto* dispatcher = QAbstractEventDispatcher::instance(impl_->thread()))
        impl_->aboutToBlock = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                               impl_.get(), [impl = impl_.get()] { impl->LoopRunsDry(); });
}

TQtMessagePump::~TQtMessagePump() {
    QObject::disconnect(impl_->aboutToBlock);
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(impl_.get());
}

void TQtMessagePump::SetTimer(TTimerTarget* target, int id, uint32_t intervalMs) {
    // Setting a timer again replaces it; if Qt cannot start the new one (id 0), none is left for
    // this key.
    KillTimer(target, id);
    int qtId = impl_->startTimer(static_cast<int>(std::max(intervalMs, MinimumInterval)), Qt::PreciseTimer);
    if (qtId == 0) return;
    impl_->timers[{target, id}] = qtId;
    impl_->byQtId[qtId] = {target, id};
}

bool TQtMessagePump::KillTimer(TTimerTarget* target, int id) {
    auto it = impl_->timers.find({target, id});
    if (it == impl_->timers.end()) return false;
    impl_->killTimer(it->second);
    impl_->byQtId.erase(it->second);
    impl_->timers.erase(it);
    return true;
}

void TQtMessagePump::KillTimers(TTimerTarget* target) {
    for (auto it = impl_->timers.begin(); it != impl_->timers.end();) {
        if (it->first.first != target) {
            ++it;
            continue;
        }
        impl_->killTimer(it->second);
        impl_->byQtId.erase(it->second);
        it = impl_->timers.erase(it);
    }
}

void TQtMessagePump::ProcessMessages() {
    QCoreApplication::processEvents();
}

// Posts at once, so a new handler runs without waiting for another event.
void TQtMessagePump::IdleHandlerChanged() {
    impl_->armed = true;
    if (HasIdleHandler()) impl_->PostIdle();
}

QApplication& StartApplication(int& argc, char** argv) {
    static QApplication* app = nullptr;
    if (!app) {
        // The application comes first, as the pump's constructor hooks into the existing instance.
        app = new QApplication(argc, argv);
        TMessagePump::SetCurrent(new TQtMessagePump);
    }
    return *app;
}
