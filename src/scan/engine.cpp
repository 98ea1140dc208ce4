// The scan engine: a pool of threads that take plan, fit and render tasks
// of the periods in flight, earliest period first, and one writer at a time
// that hands finished periods over in grid order.
#include "scan/engine.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "analysis/sweep.h"
#include "elem/trig.h"
#include "output/result.h"
#include "scan/tsv.h"

namespace tolmarin {

namespace {

// Windows k0 .. k1-1 of a period.
struct range {
    int k0;
    int k1;
};

// One period in flight, from its admission until it is written. The fields
// below `bytes` are written by the task that owns them and read only after
// the scanner's lock has shown that task finished. A record that has been
// written is kept for a later period, with the memory of its vectors and
// texts, so that the scan does not take fresh memory for every period.
struct period {
    int index = 0;
    float per = 0.0f;
    bool planned = false;   // plan, windows and ranges are made
    int fit_next = 0;       // next fit range to hand out, and ranges fitted
    int fit_done = 0;
    bool ready = false;     // every window fitted, phases unwrapped
    int rend_next = 0;      // next render range to hand out, and ranges rendered
    int rend_done = 0;
    std::size_t bytes = 0;  // its share of the budget

    float filtfrq = 0.0f;
    plan p;
    std::vector<window> w;
    std::vector<range> fits;
    std::vector<range> rends;
    std::vector<std::string> text;      // rows of each render range, in the
    std::vector<std::size_t> used;      // first used[i] bytes of text[i]
    std::vector<long long> nfitted;     // fitted rows of each render range
    std::vector<long long> nbig;        // rows with the argument limit's NaNs
    std::string ptext;                  // the period as the table writes it
    std::vector<float> ph;              // the fitted windows' phases, for unwrapping
    periodstats stats;                  // for NAME.periods.tsv
};

// Whether q is ready to be written: planned, fitted and rendered.
bool complete(const period& q)
{
    return q.planned && q.ready && q.rend_done == static_cast<int>(q.rends.size());
}

enum class kind { none, plan, fit, render };

struct task {
    kind k = kind::none;
    period* q = nullptr;
    int i = 0;
};

// The scan's shared state. The fields from m on are guarded by m, except
// tally, which belongs to the writing thread, as out and bar do.
struct scanner {
    const series& s;
    const std::vector<float>& per;
    const scanconf& conf;
    sink& out;
    progress& bar;
    int total = 0;
    std::size_t est = 0;        // bytes of one period in flight
    std::size_t maxflight = 1;  // periods in flight at most

    std::mutex m{};
    std::condition_variable cv{};
    std::deque<std::unique_ptr<period>> flight{};  // admitted, not yet written, in order
    std::vector<std::unique_ptr<period>> spare{};  // written, for reuse
    std::size_t inflight = 0;                      // their bytes, and the writer's period's
    int admitted = 0;
    int written = 0;
    bool writing = false;
    bool failed = false;
    std::exception_ptr error{};
    scantally tally{};
};

// In a catch block, without the lock: the exception stops the scan and is
// kept for run_scan (the first one, when several threads fail).
void keep_error(scanner& sc)
{
    std::lock_guard<std::mutex> g(sc.m);
    if (!sc.error)
        sc.error = std::current_exception();
    sc.failed = true;
    sc.cv.notify_all();
}

// Under the lock: whether the earliest period can be written now.
bool writable(const scanner& sc)
{
    return !sc.writing && !sc.flight.empty() && complete(*sc.flight.front());
}

bool can_admit(const scanner& sc)
{
    if (sc.admitted >= sc.total)
        return false;
    const std::size_t n = sc.flight.size() + (sc.writing ? 1 : 0);
    return n == 0 || (n < sc.maxflight && sc.inflight + sc.est <= sc.conf.budget);
}

task admit(scanner& sc)
{
    std::unique_ptr<period> q;
    if (sc.spare.empty()) {
        q = std::make_unique<period>();
    } else {
        q = std::move(sc.spare.back());
        sc.spare.pop_back();
    }
    q->planned = false;
    q->fit_next = q->fit_done = 0;
    q->ready = false;
    q->rend_next = q->rend_done = 0;
    q->index = sc.admitted++;
    q->per = sc.per[static_cast<std::size_t>(q->index)];
    q->bytes = sc.est;
    sc.inflight += sc.est;
    period* raw = q.get();
    sc.flight.push_back(std::move(q));
    return {kind::plan, raw, 0};
}

bool has_task(const period& q)
{
    return (q.planned && q.fit_next < static_cast<int>(q.fits.size())) ||
           (q.ready && q.rend_next < static_cast<int>(q.rends.size()));
}

// A fit or render range of q that is ready to be handed out.
task take(period& q)
{
    if (q.planned && q.fit_next < static_cast<int>(q.fits.size()))
        return {kind::fit, &q, q.fit_next++};
    if (q.ready && q.rend_next < static_cast<int>(q.rends.size()))
        return {kind::render, &q, q.rend_next++};
    return {};
}

// The next task, under the lock: a plan when fewer than two periods have
// fits left to hand out; else the next range of the period of the
// thread's last task (its data are still in the thread's cache), else of
// the earliest period that has one; else a plan when the budget allows.
task pick(scanner& sc, int hint)
{
    int open = 0;
    for (const auto& q : sc.flight)
        open += !q->planned || q->fit_next < static_cast<int>(q->fits.size());
    if (open < 2 && can_admit(sc))
        return admit(sc);
    for (const auto& q : sc.flight)
        if (q->index == hint && has_task(*q))
            return take(*q);
    for (const auto& q : sc.flight)
        if (has_task(*q))
            return take(*q);
    if (can_admit(sc))
        return admit(sc);
    return {};
}

// Under the lock: whether another thread would find work now.
bool ready(const scanner& sc)
{
    if (writable(sc))
        return true;
    for (const auto& q : sc.flight)
        if (has_task(*q))
            return true;
    return can_admit(sc);
}

// The plan of the period and its ranges, in a record that may hold an
// earlier period's.
void make(scanner& sc, period& q)
{
    q.filtfrq = filtfrq_of(q.per);
    make_plan(sc.s, winwidth_of(q.per, sc.conf.wfac), q.filtfrq, sc.conf.iwin, q.p, sc.conf.fit);
    const int nw = nwindows(q.p);
    q.w.assign(static_cast<std::size_t>(nw), window{});
    q.fits.clear();
    q.rends.clear();
    for (int k = 0; k < nw; k += fitblock)
        q.fits.push_back({k, std::min(nw, k + fitblock)});
    for (int k = 0; k < nw; k += rowchunk)
        q.rends.push_back({k, std::min(nw, k + rowchunk)});
    q.text.resize(q.rends.size());
    q.used.assign(q.rends.size(), 0);
    q.nfitted.assign(q.rends.size(), 0);
    q.nbig.assign(q.rends.size(), 0);
    q.ptext.clear();
    add_tsvnum(q.ptext, q.per);

    if (q.fits.empty())
        q.stats = period_stats(q.per, nullptr, 0, q.ph);

    std::lock_guard<std::mutex> g(sc.m);
    q.planned = true;
    q.ready = q.fits.empty();
}

void fit(scanner& sc, period& q, int i)
{
    const range r = q.fits[static_cast<std::size_t>(i)];
    assert(r.k0 < r.k1 && r.k1 <= static_cast<int>(q.w.size()));
    fit_windows(sc.s, q.p, r.k0, r.k1, q.w.data() + r.k0);
    bool last = false;
    {
        std::lock_guard<std::mutex> g(sc.m);
        last = ++q.fit_done == static_cast<int>(q.fits.size());
    }
    if (!last)
        return;
    // Every window is fitted and no render range is handed out yet, so
    // this thread alone holds the windows. The phases of the fitted
    // windows are unwrapped as collect unwraps the rows.
    if (sc.conf.unwrap) {
        std::vector<float>& ph = q.ph;
        ph.clear();
        for (const window& o : q.w)
            if (o.fitted)
                ph.push_back(o.phase);
        unwrap_phases(ph.data(), static_cast<int>(ph.size()));
        std::size_t j = 0;
        for (window& o : q.w)
            if (o.fitted)
                o.phase = ph[j++];
    }
    q.stats = period_stats(q.per, q.w.data(), static_cast<int>(q.w.size()), q.ph);
    std::lock_guard<std::mutex> g(sc.m);
    q.ready = true;
}

void render(scanner& sc, period& q, int i)
{
    const range r = q.rends[static_cast<std::size_t>(i)];
    // The rows are written in place; the text keeps its size from one
    // period to the next, so that it is filled only when it grows.
    std::string& out = q.text[static_cast<std::size_t>(i)];
    if (out.size() < static_cast<std::size_t>(r.k1 - r.k0) * 96)
        out.resize(static_cast<std::size_t>(r.k1 - r.k0) * 96);
    std::size_t n = 0;
    long long fitted = 0, big = 0;
    for (int k = r.k0; k < r.k1; ++k) {
        const window& o = q.w[static_cast<std::size_t>(k)];
        tsvrow row{.time = o.tc, .amp = o.amp, .phase = o.phase, .harm = o.harm, .gap = o.gap,
                   .fitted = o.fitted, .why = o.why};
        if (o.fitted) {
            // Counted as write_result counts the rows of a result file.
            const float theta = signal_theta(q.filtfrq, o.tc, o.phase);
            row.signal = signal_at(theta, o.amp);
            big += o.beyond_limit || (std::isfinite(theta) && !trig_ok(theta));
            ++fitted;
        }
        if (out.size() - n < tsvrow_room)
            out.resize(out.size() + 64 * tsvrow_room);
        n = static_cast<std::size_t>(put_tsvrow(out.data() + n, q.ptext, row) - out.data());
    }
    q.used[static_cast<std::size_t>(i)] = n;
    q.nfitted[static_cast<std::size_t>(i)] = fitted;
    q.nbig[static_cast<std::size_t>(i)] = big;

    std::lock_guard<std::mutex> g(sc.m);
    ++q.rend_done;
}

void run_task(scanner& sc, const task& t)
{
    switch (t.k) {
    case kind::plan:
        make(sc, *t.q);
        break;
    case kind::fit:
        fit(sc, *t.q, t.i);
        break;
    case kind::render:
        render(sc, *t.q, t.i);
        break;
    case kind::none:
        break;
    }
}

// The writer's part, one thread at a time, in grid order.
void emit(scanner& sc, period& q)
{
    for (std::size_t i = 0; i < q.text.size(); ++i)
        put_block(sc.out, std::string_view(q.text[i]).substr(0, q.used[i]));
    const long long nw = static_cast<long long>(q.w.size());
    long long fitted = 0, big = 0;
    for (std::size_t i = 0; i < q.rends.size(); ++i) {
        fitted += q.nfitted[i];
        big += q.nbig[i];
    }
    sc.tally.rows += nw;
    sc.tally.fitted += fitted;
    sc.tally.skipped += nw - fitted;
    sc.tally.big += big;
    sc.tally.nowindow += nw == 0;
    ++sc.tally.periods;
    sc.tally.per.push_back(q.stats);
    for (const window& o : q.w)
        if (o.fitted)
            add_amp(sc.tally.hist, o.amp);
    tick(sc.bar, q.index + 1, sc.total);
}

// One thread's share: tasks until every period is written or one failed.
// A thread that takes a task while more are ready wakes one more thread,
// which does the same, so that a batch of new tasks wakes as many threads
// as it can keep busy and no more.
void work(scanner& sc)
{
    std::unique_lock<std::mutex> lk(sc.m);
    int hint = -1;  // the period of this thread's last task
    while (!sc.failed && sc.written < sc.total) {
        // Writing comes first: it frees memory and lets the next periods in.
        if (writable(sc)) {
            sc.writing = true;
            std::unique_ptr<period> q = std::move(sc.flight.front());
            sc.flight.pop_front();
            lk.unlock();
            try {
                emit(sc, *q);
            } catch (...) {
                keep_error(sc);
            }
            lk.lock();
            sc.writing = false;
            sc.inflight -= q->bytes;
            sc.spare.push_back(std::move(q));
            ++sc.written;
            continue;
        }
        const task t = pick(sc, hint);
        if (t.k == kind::none) {
            sc.cv.wait(lk);
            continue;
        }
        if (ready(sc))
            sc.cv.notify_one();
        hint = t.q->index;
        lk.unlock();
        try {
            run_task(sc, t);
        } catch (...) {
            keep_error(sc);
        }
        lk.lock();
    }
    sc.cv.notify_all();
}

} // namespace

scantally run_scan(const series& s, const std::vector<float>& periods, const scanconf& conf,
                   sink& out, progress& bar)
{
    // Plan (sines, cosines, NaN counts, closing points), windows and rendered
    // rows of a period, for every point of the series.
    const std::size_t perpoint = 2 * sizeof(float) + 2 * sizeof(int) + sizeof(window) + 100;
    const std::size_t est = std::size_t(s.n) * perpoint + 4096;
    const std::size_t fits = std::max<std::size_t>(1, conf.budget / est);
    scanner sc{.s = s,
               .per = periods,
               .conf = conf,
               .out = out,
               .bar = bar,
               .total = static_cast<int>(periods.size()),
               .est = est,
               .maxflight = std::min<std::size_t>(
                   fits, 4 * std::size_t(std::max(conf.threads, 1)) + 4)};
    std::vector<std::thread> pool;
    for (int i = 1; i < conf.threads; ++i) {
        try {
            pool.emplace_back(work, std::ref(sc));
        } catch (const std::system_error&) {
            break;  // the threads made so far do the work
        }
    }
    work(sc);
    for (std::thread& t : pool)
        t.join();
    if (sc.error)
        std::rethrow_exception(sc.error);
    return sc.tally;
}

} // namespace tolmarin
