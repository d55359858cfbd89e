/*
 * Runs a Worker on a low-priority QThread. The worker's coarse timer fires every interval, reads a
 * snapshot and queues it back to the refresher's thread. start() and stop() raise a generation
 * counter and queue begin or end to the worker. received() passes a snapshot on only while the
 * refresher is running and only if it carries the current generation, so reads from an earlier run
 * are thrown away.
 */
#include "windows/sensors/SensorRefresher.h"

#include <QPointer>
#include <QTimer>

namespace ventiq {

class SensorRefresher::Worker : public QObject {
public:
    Worker(SensorListReaderFactory factory, SensorRefresher* owner) : factory_(std::move(factory)), owner_(owner) {
        timer_.setTimerType(Qt::CoarseTimer);
        timer_.setInterval(interval);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { fire(); });
    }

    // Both run on the worker thread.
    void begin(uint64_t generation) {
        generation_ = generation;
        timer_.start();
    }
    void end() { timer_.stop(); }

private:
    void fire() {
        // The reader is built on the worker thread. While the factory is empty or returns an empty
        // function, each firing tries again and returns without reading.
        if (!read_ && factory_) read_ = factory_();
        if (!read_) return;
        SensorListSnapshot snapshot = read_();
        // The generation set by begin() travels with the snapshot, so the owner can tell a stale
        // read from a current one.
        const uint64_t generation = generation_;
        // Queued to the owner; dropped by Qt if the owner is gone by then.
        QMetaObject::invokeMethod(
            owner_, [owner = owner_, generation, snapshot = std::move(snapshot)] { owner->received(generation, snapshot); },
            Qt::QueuedConnection);
    }

    SensorListReaderFactory factory_;
    SensorRefresher* owner_;
    SensorListRead read_;
    // Parented to the worker, so moveToThread carries the timer along and it fires on the worker
    // thread.
    QTimer timer_{this};
    uint64_t generation_ = 0;
};

SensorRefresher::SensorRefresher(SensorListReaderFactory factory, Deliver deliver, QObject* parent)
    : QObject(parent), deliver_(std::move(deliver)), worker_(new Worker(std::move(factory), this)) {
    thread_.setObjectName(QStringLiteral("com.quillmoor.ventiq.sensorlist"));
    worker_->moveToThread(&thread_);
    thread_.start(QThread::LowPriority);
}

SensorRefresher::~SensorRefresher() {
    running_ = false;
    // The worker's timer must be stopped and deleted on its own thread.
    Worker* worker = worker_;
    // Blocks until the worker has been deleted on its own thread, after any fire() already running
    // has finished; calling this from the worker thread itself would deadlock.
    QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void SensorRefresher::start() {
    if (running_) return;
    running_ = true;
    // For example, start makes 1, stop makes 2 and a second start makes 3; a snapshot tagged 1
    // that arrives after the restart is dropped.
    const uint64_t generation = ++generation_;
    Worker* worker = worker_;
    QMetaObject::invokeMethod(worker, [worker, generation] { worker->begin(generation); }, Qt::QueuedConnection);
}

void SensorRefresher::stop() {
    if (!running_) return;
    running_ = false;
    // Raised even though running_ already blocks delivery, so reads still queued stay stale if
    // start() is called again before they arrive.
    ++generation_;
    Worker* worker = worker_;
    QMetaObject::invokeMethod(worker, [worker] { worker->end(); }, Qt::QueuedConnection);
}

void SensorRefresher::received(uint64_t generation, const SensorListSnapshot& snapshot) {
    if (!running_ || generation != generation_) return;
    if (deliver_) deliver_(snapshot);
}

}  // namespace ventiq
