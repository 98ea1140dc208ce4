// The steps of a period's cells on threads without a barrier between them:
// each step's columns (when made on demand), its cells' products in chunks,
// then each block's running sums and coherence, then the thresholds of the
// cells whose boxes the step completes, the threads taking whichever item is
// ready, earliest step first, with stepslots steps in flight at most.
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "coherence/steps.h"

namespace tolmarin::coherence_steps {

namespace {

struct stepcount {
    int fills = 0, filled = 0;    // columns handed out and done (2 blocks a series)
    int chunks = 0, chunked = 0;  // chunks of cells handed out and done
    int blocks = 0;               // blocks whose coherence is done
    int cuts = 0, cut = 0;        // chunks of thresholds handed out and done
};

// What a thread takes next: a kind and its step and index.
struct item {
    enum { none, fill, chunk, coh, thr } kind = none;
    int s = 0, i = 0;
};

struct stepper {
    stepper(const stepplan& plan, const stepwork& work) : p(plan), w(work) {}
    const stepplan& p;
    const stepwork& w;
    std::mutex m;
    std::condition_variable cv;
    std::vector<stepcount> st;
    std::vector<int> next;  // per block: the step of its next coherence
    std::vector<char> busy; // per block
    int done = 0;           // steps wholly done, in order
    std::exception_ptr failed;

    int chunks(int s) const
    {
        const int q0 = s * p.step, q1 = std::min(p.n, q0 + p.step);
        return (q1 - q0 + chunkcells - 1) / chunkcells;
    }
    int fills() const { return p.fill ? 2 * p.blocks : 0; }
    int cuts(int s) const
    {
        const int c = p.tests[std::size_t(s) + 1] - p.tests[std::size_t(s)];
        return (c + chunkcells - 1) / chunkcells;
    }
    bool finished(int s) const
    {
        const stepcount& c = st[std::size_t(s)];
        return c.chunked == chunks(s) &&
               (!p.coherence || (c.blocks == p.blocks && c.cut == cuts(s)));
    }

    // With m held: the next ready item, the coherence of a block first,
    // then the thresholds of the earliest step (both free the older step's
    // buffers), then a chunk of the earliest step, then its columns.
    item pick()
    {
        for (int b = 0; p.coherence && b < p.blocks; ++b) {
            const int s = next[std::size_t(b)];
            if (s < p.steps && !busy[std::size_t(b)] && st[std::size_t(s)].chunked == chunks(s)) {
                busy[std::size_t(b)] = 1;
                return {item::coh, s, b};
            }
        }
        for (int s = done; p.coherence && s < std::min(p.steps, done + stepslots); ++s) {
            stepcount& c = st[std::size_t(s)];
            if (c.blocks == p.blocks && c.cuts < cuts(s))
                return {item::thr, s, c.cuts++};
        }
        for (int s = done; s < std::min(p.steps, done + stepslots); ++s) {
            stepcount& c = st[std::size_t(s)];
            if (c.filled == fills() && c.chunks < chunks(s))
                return {item::chunk, s, c.chunks++};
            if (c.fills < fills()) {
                if (c.fills == 0)
                    w.size(s);
                return {item::fill, s, c.fills++};
            }
        }
        return {};
    }

    // With m held: it done; whether that made an item ready (the last of a
    // step's fills or chunks, or a block's coherence), for which the
    // waiting threads are woken.
    bool finish(const item& it)
    {
        stepcount& c = st[std::size_t(it.s)];
        bool ready = true;
        if (it.kind == item::fill)
            ready = ++c.filled == fills();
        else if (it.kind == item::chunk)
            ready = ++c.chunked == chunks(it.s);
        else if (it.kind == item::thr)
            ready = ++c.cut == cuts(it.s);
        else {
            ++c.blocks;
            ++next[std::size_t(it.i)];
            busy[std::size_t(it.i)] = 0;
        }
        while (done < p.steps && finished(done))
            ++done;
        return ready || done == p.steps;
    }

    void run(int t)
    {
        std::unique_lock<std::mutex> lock(m);
        while (done < p.steps && !failed) {
            const item it = pick();
            if (it.kind == item::none) {
                cv.wait(lock);
                continue;
            }
            lock.unlock();
            try {
                if (it.kind == item::fill)
                    w.fill(it.s, it.i / p.blocks, it.i % p.blocks);
                else if (it.kind == item::chunk) {
                    const int c0 = it.s * p.step + it.i * chunkcells;
                    w.products(it.s, c0, std::min({p.n, c0 + chunkcells, (it.s + 1) * p.step}), t);
                } else if (it.kind == item::thr) {
                    const int c0 = p.tests[std::size_t(it.s)] + it.i * chunkcells;
                    w.thresholds(it.s, c0,
                                 std::min(c0 + chunkcells, p.tests[std::size_t(it.s) + 1]), t);
                } else
                    w.coherence(it.s, it.i);
            } catch (...) {
                lock.lock();
                if (!failed)
                    failed = std::current_exception();
                cv.notify_all();
                return;
            }
            lock.lock();
            if (finish(it))
                cv.notify_all();
        }
    }
};

} // namespace

void run_steps(const stepplan& p, const stepwork& w)
{
    stepper sp(p, w);
    sp.st.assign(std::size_t(p.steps), stepcount{});
    sp.next.assign(std::size_t(p.blocks), 0);
    sp.busy.assign(std::size_t(p.blocks), 0);
    on_threads(p.threads, [&sp](int t) { sp.run(t); });
    if (sp.failed)
        std::rethrow_exception(sp.failed);
}

} // namespace tolmarin::coherence_steps
