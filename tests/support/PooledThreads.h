#pragma once
#include <QThreadPool>

// Qt's painter and picture conversions hand large jobs to the global pool, whose idle
// threads end 30 s after their last job. Qt's threads are detached: one still ending
// when the leak checker stops the program at exit can crash the checker. A test
// program keeps its pooled threads, idle, to the end.
inline void KeepPooledThreads() {
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
}
