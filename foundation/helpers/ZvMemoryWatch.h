#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/objectmodel/ClassInfo.h"

// Counted base of the pooled containers and of the vectors and matrices. An
// instance is counted only when its category shares a bit with the mask, which
// starts at 0.
class ZvMemoryWatchClass : public TObject {
    ZV_DECLARE_CLASS(ZvMemoryWatchClass)
public:
    explicit ZvMemoryWatchClass(uint8_t category = 0);
    ~ZvMemoryWatchClass() override;
    ZvMemoryWatchClass(const ZvMemoryWatchClass&) = delete;
    ZvMemoryWatchClass& operator=(const ZvMemoryWatchClass&) = delete;

    virtual int64_t MemoryUsage() const { return int64_t(sizeof(ZvMemoryWatchClass)); }
    uint8_t Category() const { return category_; }

private:
    uint8_t category_;
    bool counted_ = false;
};

struct TMonitoredClassCounts {
    std::string className;
    int32_t current = 0, total = 0, maximum = 0;
};

extern uint8_t MemoryWatchCategoryMask;
std::vector<TMonitoredClassCounts> MonitoredClassCounts();
size_t WatchedInstanceCount();
