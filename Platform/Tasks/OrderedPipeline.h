#pragma once

#include "Platform/Tasks/Progress.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace Tasks {

// What one item's computation gave: its value, or the exception it threw.
template <typename Result>
class Outcome {
public:
    explicit Outcome(std::future<Result>& future)
    {
        try {
            m_value.emplace(future.get());
        } catch (...) {
            m_error = std::current_exception();
        }
    }
    // The value; throws what the computation threw.
    Result& get()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_value;
    }
    bool failed() const { return bool(m_error); }

private:
    std::optional<Result> m_value;
    std::exception_ptr m_error;
};

// How much runs at once: computations on `workers` threads (0: one per core), and
// at most `inFlight` items submitted and not yet stored (0: two more than the
// workers), so memory holds only those, whatever the number of items.
struct PipelineLimits {
    int workers = 0;
    int inFlight = 0;
};

// Long work in two halves. The computations, which need nothing but their input
// (reading, decoding, resampling, encoding), run on worker threads; what they
// give is stored on the thread that submits them, the one that talks to the
// database, one item after another in the order they were submitted.
//
//     Tasks::OrderedPipeline<Page> pipeline(&progress);
//     for (const QString& file : files)
//         if (!pipeline.submit([file] { return decode(file); },
//                              [&](Tasks::Outcome<Page>& page) { store(page.get()); }))
//             break;
//     pipeline.finish();
//
// Submitting while the limit is in flight stores the oldest items first, waiting
// for their computations with the progress kept alive. When the progress is
// cancelled, or cancel() is called, the pipeline stops: items still queued for a
// worker are dropped without being computed, those being computed are waited
// for, and nothing more is stored. An exception thrown by a store call leaves
// through submit() or finish(); the pipeline stops the same way when it goes.
template <typename Result>
class OrderedPipeline {
public:
    using Compute = std::function<Result()>;
    using Store = std::function<void(Outcome<Result>&)>;

    explicit OrderedPipeline(Progress* progress = nullptr, PipelineLimits limits = {});
    ~OrderedPipeline() { stop(); }
    OrderedPipeline(const OrderedPipeline&) = delete;
    OrderedPipeline& operator=(const OrderedPipeline&) = delete;

    // Queues the computation; `store` gets its outcome later, on this thread,
    // after every item submitted before it. False, queueing nothing, once the
    // pipeline has stopped.
    bool submit(Compute compute, Store store);
    // Stores every item still in flight. False when the pipeline stopped first.
    bool finish();
    // Stops as described above; on the submitting thread (a store call may).
    void cancel() { stop(); }
    // Whether it has stopped. Any thread may look: a long computation may end early.
    bool isCancelled() const { return m_stopped; }

    int workerCount() const { return m_pool.maxThreadCount(); }
    int inFlightLimit() const { return m_inFlight; }

private:
    // How long the submitting thread waits for a computation before it keeps the
    // progress alive again.
    static constexpr std::chrono::milliseconds WaitSlice{50};

    struct Item {
        std::future<Result> result;
        Store store;
    };

    bool stopRequested() const { return m_stopped || (m_progress && m_progress->isCancelled()); }
    // Stores the oldest item once it is computed. False, storing nothing, when
    // the pipeline stopped before or meanwhile.
    bool storeOldest();
    void stop();

    Progress* m_progress;
    int m_inFlight;
    std::deque<Item> m_items;
    std::atomic<bool> m_stopped{false};
    QThreadPool m_pool;
};

template <typename Result>
OrderedPipeline<Result>::OrderedPipeline(Progress* progress, PipelineLimits limits) : m_progress(progress)
{
    m_pool.setMaxThreadCount(limits.workers > 0 ? limits.workers : std::max(1, QThread::idealThreadCount()));
    m_inFlight = limits.inFlight > 0 ? limits.inFlight : m_pool.maxThreadCount() + 2;
}

template <typename Result>
bool OrderedPipeline<Result>::submit(Compute compute, Store store)
{
    if (stopRequested()) {
        stop();
        return false;
    }
    while (qsizetype(m_items.size()) >= m_inFlight)
        if (!storeOldest())
            return false;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(compute));
    m_items.push_back({task->get_future(), std::move(store)});
    // A task that starts after the stop is dropped: its input is never computed.
    m_pool.start([task, stopped = &m_stopped] {
        if (!*stopped)
            (*task)();
    });
    return true;
}

template <typename Result>
bool OrderedPipeline<Result>::finish()
{
    while (!m_items.empty())
        if (!storeOldest())
            return false;
    return !stopRequested();
}

template <typename Result>
bool OrderedPipeline<Result>::storeOldest()
{
    std::future<Result>& oldest = m_items.front().result;
    if (m_progress) {
        while (oldest.wait_for(WaitSlice) != std::future_status::ready) {
            m_progress->keepAlive();
            if (stopRequested())
                break;
        }
    } else {
        oldest.wait();
    }
    if (stopRequested()) {
        stop();
        return false;
    }
    Item item = std::move(m_items.front());
    m_items.pop_front();
    Outcome<Result> outcome(item.result);
    item.store(outcome);
    if (m_progress)
        m_progress->keepAlive();
    if (stopRequested()) {
        stop();
        return false;
    }
    return true;
}

template <typename Result>
void OrderedPipeline<Result>::stop()
{
    m_stopped = true;
    m_pool.clear(); // what no worker has taken yet goes at once
    m_pool.waitForDone();
    m_items.clear();
}

} // namespace Tasks
