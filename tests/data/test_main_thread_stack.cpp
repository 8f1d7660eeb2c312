// The main thread's stack bounds, as the embedded server asks for them at every
// statement: the program's kept answer is glibc's, also after the process has
// mapped much more, and other threads still get glibc's own.
#include "Platform/Data/MainThreadStack.h"

#include <QtTest>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

using GetAttr = int (*)(pthread_t, pthread_attr_t*);

struct Bounds {
    void* low = nullptr;
    size_t size = 0;
    size_t guard = 0;
    int policy = -1;
    int cpus = -1;
    bool operator==(const Bounds&) const = default;
};

// What an answer says, read as the server reads it.
Bounds ask(GetAttr getAttr, pthread_t thread)
{
    pthread_attr_t attr;
    if (getAttr(thread, &attr) != 0)
        return {};
    Bounds b;
    pthread_attr_getstack(&attr, &b.low, &b.size);
    pthread_attr_getguardsize(&attr, &b.guard);
    pthread_attr_getschedpolicy(&attr, &b.policy);
    cpu_set_t cpus;
    if (pthread_attr_getaffinity_np(&attr, sizeof cpus, &cpus) == 0)
        b.cpus = CPU_COUNT(&cpus);
    pthread_attr_destroy(&attr);
    return b;
}

GetAttr bound() { return reinterpret_cast<GetAttr>(dlsym(RTLD_DEFAULT, "pthread_getattr_np")); }
GetAttr libc() { return reinterpret_cast<GetAttr>(dlsym(RTLD_NEXT, "pthread_getattr_np")); }

} // namespace

class MainThreadStackTest : public QObject {
    Q_OBJECT

private slots:
    void mainThreadIsAnsweredAsGlibcAnswers()
    {
        QVERIFY(Data::mainThreadStackKept());
        QVERIFY(bound() != libc());
        const Bounds first = ask(bound(), pthread_self());
        QVERIFY(first.size > 0);
        QCOMPARE(first, ask(libc(), pthread_self()));

        // Many more mappings, as a long session makes: the kept answer is still glibc's.
        const long page = sysconf(_SC_PAGESIZE);
        std::vector<void*> maps;
        for (int i = 0; i < 500; ++i)
            maps.push_back(mmap(nullptr, page, i % 2 ? PROT_READ : PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        QCOMPARE(ask(bound(), pthread_self()), ask(libc(), pthread_self()));
        QCOMPARE(ask(bound(), pthread_self()), first);
        for (void* map : maps)
            munmap(map, page);
    }

    void otherThreadsAreGlibcs()
    {
        Bounds ours, glibcs;
        std::thread worker([&] {
            ours = ask(bound(), pthread_self());
            glibcs = ask(libc(), pthread_self());
        });
        worker.join();
        QVERIFY(ours.size > 0);
        QCOMPARE(ours, glibcs);
        // And the main thread asked from another thread.
        const pthread_t main = pthread_self();
        std::thread asker([&] { ours = ask(bound(), main); });
        asker.join();
        QCOMPARE(ours, ask(libc(), main));
    }
};

QTEST_GUILESS_MAIN(MainThreadStackTest)
#include "test_main_thread_stack.moc"
