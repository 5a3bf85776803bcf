#include "foundation/helpers/ZvMemoryWatch.h"

#include <algorithm>
#include <mutex>

#include "platform/ZvAssert.h"

ZV_DEFINE_ABSTRACT_CLASS(ZvMemoryWatchClass, TObject)

uint8_t MemoryWatchCategoryMask = 0;

namespace zvmemorywatch {
// Vectors and matrices are made on the traffic thread too.
std::mutex lock;
std::vector<TMonitoredClassCounts> table;
std::vector<const ZvMemoryWatchClass*> live;
} // namespace zvmemorywatch

// The class name is that of the object under construction: the base's, as in
// any constructor; the watched classes register under it.
ZvMemoryWatchClass::ZvMemoryWatchClass(uint8_t category) : category_(category) {
    if ((category_ & MemoryWatchCategoryMask) == 0) return;
    using namespace zvmemorywatch;
    std::lock_guard<std::mutex> guard(lock);
    std::string name = ClassName();
    auto it = std::find_if(table.begin(), table.end(), [&](const auto& c) { return c.className == name; });
    if (it == table.end()) it = table.insert(table.end(), TMonitoredClassCounts{name});
    ++it->current;
    ++it->total;
    it->maximum = std::max(it->maximum, it->current);
    live.push_back(this);
    counted_ = true;
}

ZvMemoryWatchClass::~ZvMemoryWatchClass() {
    if (!counted_) return;
    using namespace zvmemorywatch;
    std::lock_guard<std::mutex> guard(lock);
    std::string name = ClassName();
    auto it = std::find_if(table.begin(), table.end(), [&](const auto& c) { return c.className == name; });
    // A destructor must not throw; a class missing from the table is a bug we only log by skipping.
    if (it != table.end()) --it->current;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

std::vector<TMonitoredClassCounts> MonitoredClassCounts() {
    std::lock_guard<std::mutex> guard(zvmemorywatch::lock);
    return zvmemorywatch::table;
}

size_t WatchedInstanceCount() {
    std::lock_guard<std::mutex> guard(zvmemorywatch::lock);
    return zvmemorywatch::live.size();
}
