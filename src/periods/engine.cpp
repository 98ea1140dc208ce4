// The scan engine: a pool of threads that take plan, fit and row tasks of
// the periods in flight, earliest period first, and one writer at a time
// that hands the rendered ranges and the finished periods over in grid
// order.
#include "periods/engine.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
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
    int rows_next = 0;      // next row range to hand out, and ranges written
    int rows_written = 0;
    std::size_t bytes = 0;  // its share of the budget

    scanperiod rec;         // grid place, period and windows
    plan p;
    std::vector<range> fits;
    std::vector<range> rowranges;     // empty without a rows hook
    // Per range handed out: the record the rows hook fills (one of the
    // scanner's few) and whether it is filled.
    std::vector<rowrange*> rowtexts;
    std::vector<char> rowdone;
};

// Whether pd is ready to be handed over: planned, fitted and its rows
// written.
bool complete(const period& pd)
{
    return pd.planned && pd.unwrapped &&
           pd.rows_written == static_cast<int>(pd.rowranges.size());
}

// Whether the next range of pd to be written is filled.
bool range_ready(const period& pd)
{
    return pd.rows_written < pd.rows_next && pd.rowdone[std::size_t(pd.rows_written)];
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
    std::size_t maxranges = 1;  // row ranges handed out and not yet written, at most

    std::mutex m{};
    std::condition_variable cv{};
    std::deque<std::unique_ptr<period>> flight{};  // admitted, not yet written, in order
    std::vector<std::unique_ptr<period>> spare{};  // written, for reuse
    std::size_t inflight = 0;                      // their bytes, and the writer's period's
    // The row range records: all made so far, and those free for a range.
    std::vector<std::unique_ptr<rowrange>> texts{};
    std::vector<rowrange*> freetexts{};
    int admitted = 0;
    int written = 0;
    bool writing = false;   // the writer is at work (a range or a period)
    bool emitting = false;  // on a period, taken out of flight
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

// Under the lock: whether the earliest period's next range, or the period
// itself, can be written now.
bool writable(const scanner& sc)
{
    if (sc.writing || sc.flight.empty())
        return false;
    const period& pd = *sc.flight.front();
    return range_ready(pd) || complete(pd);
}

bool can_admit(const scanner& sc)
{
    if (sc.admitted >= sc.total)
        return false;
    const std::size_t n = sc.flight.size() + (sc.emitting ? 1 : 0);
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
    pd->rows_next = pd->rows_written = 0;
    pd->rec.index = sc.admitted++;
    pd->rec.period = sc.per[static_cast<std::size_t>(pd->rec.index)];
    pd->bytes = sc.est;
    sc.inflight += sc.est;
    period* raw = pd.get();
    sc.flight.push_back(std::move(pd));
    return {kind::plan, raw, 0};
}

bool has_fit(const period& pd)
{
    return pd.planned && pd.fit_next < static_cast<int>(pd.fits.size());
}

// The period whose row range is the next to hand out, under the lock: the
// ranges are handed out in the order they are written, so that the range
// the writer waits for always has its record; null when that range's
// period is not yet unwrapped or every record is in use.
period* rows_due(const scanner& sc)
{
    if (sc.freetexts.empty() && sc.texts.size() >= sc.maxranges)
        return nullptr;
    for (const auto& pd : sc.flight) {
        if (!pd->planned || pd->rows_next < static_cast<int>(pd->rowranges.size()))
            return pd->unwrapped ? pd.get() : nullptr;
    }
    return nullptr;
}

// The next row range of pd, with a record to fill.
task take_rows(scanner& sc, period& pd)
{
    if (sc.freetexts.empty()) {
        sc.texts.push_back(std::make_unique<rowrange>());
        sc.freetexts.push_back(sc.texts.back().get());
    }
    const int i = pd.rows_next++;
    pd.rowtexts[std::size_t(i)] = sc.freetexts.back();
    sc.freetexts.pop_back();
    pd.rowdone[std::size_t(i)] = 0;
    return {kind::rows, &pd, i};
}

// The next task, under the lock: a plan when fewer than two periods have
// fits left to hand out; else the next row range, which the writer waits
// for; else the next fit range of the period of the thread's last task
// (its data are still in the thread's cache), else of the earliest period
// that has one; else a plan when the budget allows.
task pick(scanner& sc, int hint)
{
    int open = 0;
    for (const auto& pd : sc.flight)
        open += !pd->planned || pd->fit_next < static_cast<int>(pd->fits.size());
    if (open < 2 && can_admit(sc))
        return admit(sc);
    if (period* pd = rows_due(sc))
        return take_rows(sc, *pd);
    for (const auto& pd : sc.flight)
        if (pd->rec.index == hint && has_fit(*pd))
            return {kind::fit, pd.get(), pd->fit_next++};
    for (const auto& pd : sc.flight)
        if (has_fit(*pd))
            return {kind::fit, pd.get(), pd->fit_next++};
    if (can_admit(sc))
        return admit(sc);
    return {};
}

// Under the lock: whether another thread would find work now.
bool work_waiting(const scanner& sc)
{
    if (writable(sc) || rows_due(sc))
        return true;
    for (const auto& pd : sc.flight)
        if (has_fit(*pd))
            return true;
    return can_admit(sc);
}

// The plan of the period and its ranges, in a record that may hold an
// earlier period's.
void make(scanner& sc, period& pd)
{
    scanperiod& r = pd.rec;
    r.filtfrq = filtfrq_of(r.period);
    pd.fits.clear();
    pd.rowranges.clear();
    int nw = 0;
    if (sc.hooks.windows) {
        // Fitted already: this thread alone holds the windows.
        r.w.clear();
        sc.hooks.windows(r.index, r.w);
        nw = static_cast<int>(r.w.size());
        if (sc.conf.unwrap)
            unwrap_fitted(r.w);
    } else {
        make_plan(sc.s, winwidth_of(r.period, sc.conf.win.wfac), r.filtfrq, sc.conf.win.shape,
                  pd.p, sc.conf.win.fit);
        nw = nwindows(pd.p);
        r.w.assign(static_cast<std::size_t>(nw), window{});
        for (int k = 0; k < nw; k += fitblock)
            pd.fits.push_back({k, std::min(nw, k + fitblock)});
    }
    if (sc.hooks.rows)
        for (int k = 0; k < nw; k += rowchunk)
            pd.rowranges.push_back({k, std::min(nw, k + rowchunk)});
    pd.rowtexts.assign(pd.rowranges.size(), nullptr);
    pd.rowdone.assign(pd.rowranges.size(), 0);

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
    sc.hooks.rows(pd.rec, r.k0, r.k1, *pd.rowtexts[static_cast<std::size_t>(i)]);
    std::lock_guard<std::mutex> g(sc.m);
    pd.rowdone[static_cast<std::size_t>(i)] = 1;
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

// The writer's part, with the lock held and the writer's place taken: the
// earliest period's next range, or the period itself once every range is
// written, handed over with the lock released.
void write_next(scanner& sc, std::unique_lock<std::mutex>& lk)
{
    period& front = *sc.flight.front();
    if (range_ready(front)) {
        rowrange* r = front.rowtexts[std::size_t(front.rows_written)];
        lk.unlock();
        try {
            if (sc.hooks.write)
                sc.hooks.write(front.rec, *r);
        } catch (...) {
            keep_error(sc);
        }
        lk.lock();
        sc.freetexts.push_back(r);
        ++front.rows_written;
        return;
    }
    std::unique_ptr<period> pd = std::move(sc.flight.front());
    sc.flight.pop_front();
    sc.emitting = true;
    lk.unlock();
    try {
        if (sc.hooks.emit)
            sc.hooks.emit(pd->rec);
    } catch (...) {
        keep_error(sc);
    }
    lk.lock();
    sc.emitting = false;
    sc.inflight -= pd->bytes;
    sc.spare.push_back(std::move(pd));
    ++sc.written;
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
            write_next(sc, lk);
            sc.writing = false;
            // A range written frees a record for the next row task.
            if (rows_due(sc))
                sc.cv.notify_one();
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
    // Plan (sines, cosines, largest steps, NaN counts, closing points) and
    // windows of a period, for every point of the series; the windows alone
    // when they are handed in.
    const std::size_t plan_bytes = 3 * sizeof(float) + 3 * sizeof(int);
    const std::size_t perpoint = sizeof(window) + (hooks.windows ? 0 : plan_bytes);
    const std::size_t est = s.t.size() * perpoint + 4096;
    const std::size_t fits = std::max<std::size_t>(1, conf.budget / est);
    scanner sc{.s = s,
               .per = periods,
               .conf = conf,
               .hooks = hooks,
               .total = static_cast<int>(periods.size()),
               .est = est,
               .maxflight = std::min<std::size_t>(
                   fits, 4 * std::size_t(std::max(conf.threads, 1)) + 4),
               .maxranges = 2 * std::size_t(std::max(conf.threads, 1)) + 2};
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
