// The scan engine: a pool of threads that take plan, fit and row tasks of
// the periods in flight, earliest period first, and one writer at a time
// that hands finished periods over in grid order.
#include "periods/engine.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

#include "periods/limits.h"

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
    bool planned = false;   // plan, windows and ranges are made
    int fit_next = 0;       // next fit range to hand out, and ranges fitted
    int fit_done = 0;
    bool unwrapped = false; // every window fitted, phases unwrapped
    int rows_next = 0;      // next row range to hand out, and ranges done
    int rows_done = 0;
    std::size_t bytes = 0;  // its share of the budget

    scanperiod rec;         // grid place, period and windows
    plan p;
    std::vector<range> fits;
    std::vector<range> rowranges;     // empty without a rows hook
    std::vector<rowrange> rowtexts;   // what the rows hook left, per range
};

// Whether pd is ready to be handed over: planned, fitted and its rows made.
bool complete(const period& pd)
{
    return pd.planned && pd.unwrapped &&
           pd.rows_done == static_cast<int>(pd.rowranges.size());
}

enum class kind { none, plan, fit, rows };

struct task {
    kind k = kind::none;
    period* pd = nullptr;
    int i = 0;
};

// The scan's shared state. The fields from m on are guarded by m.
struct scanner {
    const series& s;
    const std::vector<float>& per;
    const scanconf& conf;
    const scanhooks& hooks;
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
};

// In a catch block, without the lock: the exception stops the scan and is
// kept for run_periods (the first one, when several threads fail).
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
    std::unique_ptr<period> pd;
    if (sc.spare.empty()) {
        pd = std::make_unique<period>();
    } else {
        pd = std::move(sc.spare.back());
        sc.spare.pop_back();
    }
    pd->planned = false;
    pd->fit_next = pd->fit_done = 0;
    pd->unwrapped = false;
    pd->rows_next = pd->rows_done = 0;
    pd->rec.index = sc.admitted++;
    pd->rec.period = sc.per[static_cast<std::size_t>(pd->rec.index)];
    pd->bytes = sc.est;
    sc.inflight += sc.est;
    period* raw = pd.get();
    sc.flight.push_back(std::move(pd));
    return {kind::plan, raw, 0};
}

bool has_task(const period& pd)
{
    return (pd.planned && pd.fit_next < static_cast<int>(pd.fits.size())) ||
           (pd.unwrapped && pd.rows_next < static_cast<int>(pd.rowranges.size()));
}

// A fit or row range of pd that is ready to be handed out.
task take(period& pd)
{
    if (pd.planned && pd.fit_next < static_cast<int>(pd.fits.size()))
        return {kind::fit, &pd, pd.fit_next++};
    if (pd.unwrapped && pd.rows_next < static_cast<int>(pd.rowranges.size()))
        return {kind::rows, &pd, pd.rows_next++};
    return {};
}

// The next task, under the lock: a plan when fewer than two periods have
// fits left to hand out; else the next range of the period of the
// thread's last task (its data are still in the thread's cache), else of
// the earliest period that has one; else a plan when the budget allows.
task pick(scanner& sc, int hint)
{
    int open = 0;
    for (const auto& pd : sc.flight)
        open += !pd->planned || pd->fit_next < static_cast<int>(pd->fits.size());
    if (open < 2 && can_admit(sc))
        return admit(sc);
    for (const auto& pd : sc.flight)
        if (pd->rec.index == hint && has_task(*pd))
            return take(*pd);
    for (const auto& pd : sc.flight)
        if (has_task(*pd))
            return take(*pd);
    if (can_admit(sc))
        return admit(sc);
    return {};
}

// Under the lock: whether another thread would find work now.
bool work_waiting(const scanner& sc)
{
    if (writable(sc))
        return true;
    for (const auto& pd : sc.flight)
        if (has_task(*pd))
            return true;
    return can_admit(sc);
}

// The plan of the period and its ranges, in a record that may hold an
// earlier period's.
void make(scanner& sc, period& pd)
{
    scanperiod& r = pd.rec;
    r.filtfrq = filtfrq_of(r.period);
    make_plan(sc.s, winwidth_of(r.period, sc.conf.win.wfac), r.filtfrq, sc.conf.win.shape, pd.p,
              sc.conf.win.fit);
    const int nw = nwindows(pd.p);
    r.w.assign(static_cast<std::size_t>(nw), window{});
    pd.fits.clear();
    pd.rowranges.clear();
    for (int k = 0; k < nw; k += fitblock)
        pd.fits.push_back({k, std::min(nw, k + fitblock)});
    if (sc.hooks.rows)
        for (int k = 0; k < nw; k += rowchunk)
            pd.rowranges.push_back({k, std::min(nw, k + rowchunk)});
    // The range records keep their memory from one period to the next.
    if (pd.rowtexts.size() < pd.rowranges.size())
        pd.rowtexts.resize(pd.rowranges.size());

    std::lock_guard<std::mutex> g(sc.m);
    pd.planned = true;
    pd.unwrapped = pd.fits.empty();
}

void fit(scanner& sc, period& pd, int i)
{
    const range r = pd.fits[static_cast<std::size_t>(i)];
    std::vector<window>& w = pd.rec.w;
    assert(r.k0 < r.k1 && r.k1 <= static_cast<int>(w.size()));
    fit_windows(sc.s, pd.p, r.k0, r.k1, w.data() + r.k0);
    bool last = false;
    {
        std::lock_guard<std::mutex> g(sc.m);
        last = ++pd.fit_done == static_cast<int>(pd.fits.size());
    }
    if (!last)
        return;
    // Every window is fitted and no row range is handed out yet, so this
    // thread alone holds the windows.
    if (sc.conf.unwrap)
        unwrap_fitted(w);
    std::lock_guard<std::mutex> g(sc.m);
    pd.unwrapped = true;
}

void make_rows(scanner& sc, period& pd, int i)
{
    const range r = pd.rowranges[static_cast<std::size_t>(i)];
    sc.hooks.rows(pd.rec, r.k0, r.k1, pd.rowtexts[static_cast<std::size_t>(i)]);
    std::lock_guard<std::mutex> g(sc.m);
    ++pd.rows_done;
}

void run_task(scanner& sc, const task& t)
{
    switch (t.k) {
    case kind::plan:
        make(sc, *t.pd);
        break;
    case kind::fit:
        fit(sc, *t.pd, t.i);
        break;
    case kind::rows:
        make_rows(sc, *t.pd, t.i);
        break;
    case kind::none:
        break;
    }
}

// The writer's part, one thread at a time, in grid order. The range
// records beyond this period's ranges are an earlier period's.
void emit(scanner& sc, period& pd)
{
    sc.hooks.emit(pd.rec, std::span<const rowrange>(pd.rowtexts.data(), pd.rowranges.size()));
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
            std::unique_ptr<period> pd = std::move(sc.flight.front());
            sc.flight.pop_front();
            lk.unlock();
            try {
                emit(sc, *pd);
            } catch (...) {
                keep_error(sc);
            }
            lk.lock();
            sc.writing = false;
            sc.inflight -= pd->bytes;
            sc.spare.push_back(std::move(pd));
            ++sc.written;
            continue;
        }
        const task t = pick(sc, hint);
        if (t.k == kind::none) {
            sc.cv.wait(lk);
            continue;
        }
        if (work_waiting(sc))
            sc.cv.notify_one();
        hint = t.pd->rec.index;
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

void run_periods(const series& s, const std::vector<float>& periods, const scanconf& conf,
                 const scanhooks& hooks)
{
    // Plan (sines, cosines, NaN counts, closing points), windows and rendered
    // rows of a period, for every point of the series.
    const std::size_t perpoint = 2 * sizeof(float) + 2 * sizeof(int) + sizeof(window) + rowbytes;
    const std::size_t est = s.t.size() * perpoint + 4096;
    const std::size_t fits = std::max<std::size_t>(1, conf.budget / est);
    scanner sc{.s = s,
               .per = periods,
               .conf = conf,
               .hooks = hooks,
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
}

} // namespace tolmarin
