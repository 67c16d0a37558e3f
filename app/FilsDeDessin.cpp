#include "FilsDeDessin.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace {

// A fill of the tallest window splits into a few bands: more threads would stay idle.
constexpr int MaxFilsDeDessin = 4;
// Only runs out when no thread can be had: the tool then starts as it did.
constexpr int AttenteMillisecondes = 5000;

} // namespace

void garderFilsDeDessin()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int count = std::min(pool->maxThreadCount(), MaxFilsDeDessin);
    pool->setMaxThreadCount(count);
    pool->setExpiryTimeout(-1);
    // Each task holds its thread until all have started: the pool has to start one a task.
    struct Rendezvous
    {
        QSemaphore started;
        QSemaphore released;
    };
    const auto rendezvous = std::make_shared<Rendezvous>();
    for (int i = 0; i < count; ++i) {
        pool->start([rendezvous] {
            rendezvous->started.release();
            rendezvous->released.acquire();
        });
    }
    rendezvous->started.tryAcquire(count, AttenteMillisecondes);
    rendezvous->released.release(count);
}
