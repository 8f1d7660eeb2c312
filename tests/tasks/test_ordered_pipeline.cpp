// The ordered pipeline alone: results stored in the order submitted whatever
// order the workers finish in, never more in flight than its limit, a cancel
// that drops what is still queued and stores nothing after, and a computation's
// exception handed to the store call of its own item.
#include "Platform/Tasks/OrderedPipeline.h"

#include <QMutex>
#include <QtTest>

#include <set>
#include <stdexcept>
#include <thread>

using Tasks::OrderedPipeline;
using Tasks::Outcome;

namespace {

// Which items were computed, from any worker.
class Computed {
public:
    void add(int item)
    {
        QMutexLocker lock(&m_mutex);
        m_items.insert(item);
    }
    std::set<int> items() const
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }
    int count() const { return int(items().size()); }

private:
    mutable QMutex m_mutex;
    std::set<int> m_items;
};

// A progress that counts how often it was kept alive.
class CountingProgress : public Tasks::Progress {
public:
    void keepAlive() override { ++kept; }
    int kept = 0;
};

} // namespace

class OrderedPipelineTest : public QObject {
    Q_OBJECT

private slots:
    // Early items take longest, so workers finish them last.
    void storesInSubmissionOrder()
    {
        CountingProgress progress;
        OrderedPipeline<int> pipeline(&progress, {4, 6});
        QList<int> stored;
        std::atomic<int> started{0};
        const int items = 24;
        for (int i = 0; i < items; ++i) {
            QVERIFY(pipeline.submit(
                [i, &started] {
                    ++started;
                    std::this_thread::sleep_for(std::chrono::milliseconds(3 * (6 - i % 6)));
                    return i * 10;
                },
                [&, i](Outcome<int>& result) {
                    // No more than the limit was ever handed to the workers ahead of this one.
                    QVERIFY(started <= i + pipeline.inFlightLimit());
                    stored << result.get();
                }));
        }
        QVERIFY(pipeline.finish());
        QList<int> expected;
        for (int i = 0; i < items; ++i)
            expected << i * 10;
        QCOMPARE(stored, expected);
        QVERIFY(progress.kept >= items);
    }

    // Cancelled from the progress while item 2 is stored, with item 3 being
    // computed on the one worker and items 4 and 5 queued behind it: 3 finishes,
    // 4 and 5 are never computed, nothing after 2 is stored, and the pipeline
    // takes nothing more. The same when the pipeline itself is cancelled.
    void cancelDropsQueuedAndStoresNothingAfter_data()
    {
        QTest::addColumn<bool>("throughProgress");
        QTest::newRow("the progress cancelled") << true;
        QTest::newRow("the pipeline cancelled") << false;
    }
    void cancelDropsQueuedAndStoresNothingAfter()
    {
        QFETCH(bool, throughProgress);
        Tasks::Progress progress;
        OrderedPipeline<int> pipeline(&progress, {1, 4});
        Computed computed;
        QList<int> stored;
        int submitted = 0;
        for (int i = 0; i < 10; ++i, ++submitted) {
            const bool taken = pipeline.submit(
                [i, &computed, &pipeline] {
                    computed.add(i);
                    // Still running when the cancel comes; it is waited for.
                    if (i == 3)
                        while (!pipeline.isCancelled())
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    return i;
                },
                [&](Outcome<int>& result) {
                    stored << result.get();
                    if (result.get() == 2) {
                        while (!computed.items().count(3)) // the worker has taken 3
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        if (throughProgress)
                            progress.cancel();
                        else
                            pipeline.cancel();
                    }
                });
            if (!taken)
                break;
        }
        QCOMPARE(submitted, 6); // the seventh submit stored 2 and was refused
        QCOMPARE(stored, (QList<int>{0, 1, 2}));
        QCOMPARE(computed.items(), (std::set<int>{0, 1, 2, 3}));
        QVERIFY(pipeline.isCancelled());
        QVERIFY(!pipeline.submit([] { return 99; }, [&](Outcome<int>& r) { stored << r.get(); }));
        QVERIFY(!pipeline.finish());
        QCOMPARE(stored, (QList<int>{0, 1, 2}));
        QCOMPARE(computed.count(), 4);
    }

    // A computation that throws reaches the store call of its own item, and
    // the items around it are stored as usual. A store call that throws leaves
    // through the submit that called it; the pipeline then goes without waiting
    // on anything the caller must do.
    void exceptionsReachTheirItem()
    {
        QStringList stored;
        {
            OrderedPipeline<QString> pipeline(nullptr, {3, 5});
            for (int i = 0; i < 8; ++i) {
                QVERIFY(pipeline.submit(
                    [i]() -> QString {
                        if (i == 3)
                            throw std::runtime_error("файл 3 не читается");
                        return QString::number(i);
                    },
                    [&](Outcome<QString>& result) {
                        QVERIFY(result.failed() == (stored.size() == 3));
                        try {
                            stored << result.get();
                        } catch (const std::runtime_error& e) {
                            stored << QStringLiteral("ошибка: ") + QString::fromUtf8(e.what());
                        }
                    }));
            }
            QVERIFY(pipeline.finish());
        }
        QCOMPARE(stored, (QStringList{"0", "1", "2", "ошибка: файл 3 не читается", "4", "5", "6", "7"}));

        Computed computed;
        bool thrown = false;
        try {
            OrderedPipeline<int> pipeline(nullptr, {2, 2});
            for (int i = 0; i < 10; ++i)
                pipeline.submit([i, &computed] { computed.add(i); return i; },
                                [](Outcome<int>& result) {
                                    if (result.get() == 1)
                                        throw std::logic_error("store refused");
                                });
        } catch (const std::logic_error&) {
            thrown = true;
        }
        QVERIFY(thrown);
        QVERIFY(computed.count() <= 4); // 0 and 1 stored or refused, at most 2 more in flight
    }
};

QTEST_GUILESS_MAIN(OrderedPipelineTest)
#include "test_ordered_pipeline.moc"
