// The significance engine's tasks on threads: each period's plan, its
// windows cut into tasks handed out earliest period first, each task's
// windows by the route their taper and fit allow, and the period's results
// merged and handed over in order.
#include "signif/engine.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>

#include "signif/task.h"

namespace tolmarin {

namespace {

// Periods planned or running at once in a scan: enough that threads start
// on the next period while the last tasks of one finish, few enough that
// their results stay small.
constexpr std::size_t periodsinflight = 3;

// How a task's amplitudes are formed.
enum class route { product, sliding, expanded, moments };

// Windows k0 .. k1-1 of the plan made ready: the sweep's fit (for its
// tests) into out, every window untested in out until counted, the tested
// ones marked in w.task_tested, and the route of their amplitudes. The
// rectangular taper's windows need only three sums of each column, which
// sliding sums give whatever the window's length, and the raised and the
// three-term cosine's, for either fit, a few more (amps_expanded); a range
// with a point that is not finite would carry it into every later sum, and
// takes the product instead, as do the other tapers, whose functionals are
// made here.
route prepare_task(const series& s, const plan& p, const signifconf& c, int k0, int k1,
                   worker& w, periodsignif& out)
{
    const int nk = k1 - k0;
    const std::size_t nl = c.levels.size();
    w.win.resize(std::size_t(nk));
    fit_windows(s, p, k0, k1, w.win.data());
    const int reach = p.last[std::size_t(k1 - 1)];
    const bool finite_range =
        p.nonfinite[std::size_t(reach + 1)] == p.nonfinite[std::size_t(k0)];
    const bool running = p.shape == taper::rect && finite_range;
    const bool expanded = expansion_serves(p.shape) && finite_range;
    const bool moments = moments_serve(p.shape) && finite_range;
    w.f.resize(std::size_t(nk));
    w.task_tested.assign(std::size_t(nk), 0);
    for (int k = k0; k < k1; ++k) {
        const std::size_t j = std::size_t(k - k0);
        const window& o = w.win[j];
        out.win[std::size_t(k)] = o;
        out.amp[std::size_t(k)] = nan;
        out.p_value[std::size_t(k)] = nan;
        for (std::size_t l = 0; l < nl; ++l)
            out.threshold[std::size_t(k) * nl + l] = nan;
        if (!o.fitted)
            continue;
        if (running || expanded || moments) {
            w.task_tested[j] = 1;
            continue;
        }
        w.task_tested[j] = finite_functionals(s, p, k, c.win.fit.weighted, w.f[j]) ? 1 : 0;
    }
    if (moments)
        return route::moments;
    return running ? route::sliding : expanded ? route::expanded : route::product;
}

// Windows k0 .. k1-1 of the plan: the amplitudes of every column, then
// each window's count and thresholds into out, and each column's largest
// amplitude into w.column_max.
void run_task(const series& s, const surrogates& sur, const plan& p, const signifconf& c,
              const signifkernels& kt, int k0, int k1, worker& w, periodsignif& out)
{
    const route how = prepare_task(s, p, c, k0, k1, w, out);
    windowcount wc;
    start_count(kt, sur.K, c.levels, w, out, wc);
    if (how == route::sliding) {
        amps_sliding(sur, p, c.win.fit.weighted, k0, k1, w, wc);
        return;
    }
    if (how == route::expanded) {
        amps_expanded(s, sur, p, c.win.fit.weighted, k0, k1, w, wc);
        return;
    }
    if (how == route::moments) {
        amps_moments(s, sur, p, c.win.fit.weighted, k0, k1, w, wc);
        return;
    }
    const int cols = sur.blocks * colblock;
    w.amps.assign(std::size_t(k1 - k0) * std::size_t(cols), 0.0);
    amps_product(sur, kt, k0, k1, w);
    for (int k = k0; k < k1; ++k) {
        const std::size_t j = std::size_t(k - k0);
        if (w.task_tested[j])
            count_window(wc, k, w.amps.data() + j * std::size_t(cols));
    }
}

// One period of a scan in flight: its plan, its results as its tasks fill
// them, and what is left to do.
struct periodjob {
    plan p;
    periodsignif out;
    std::vector<double> surrogate_max; // each surrogate's largest amplitude so far
    std::vector<double> sums;      // each column's sum over the tasks merged so far
    int merged = 0;                // tasks whose sums are in sums, in task order
    std::map<int, std::vector<double>> early; // sums of tasks done before their turn
    int per = taskwindows;    // windows per task
    int row = 1;              // tasks a thread takes in a row (columns made on demand)
    int tasks = 0;            // tasks in all
    int handed = 0;           // tasks handed out
    int left = 0;             // tasks not yet finished
    bool planned = false;
    bool finished = false;
};

// The tasks a thread takes in a row when the columns are made on demand, so
// that the points their windows share are made once: rows of about twice a
// window's points and of at least four checkpoints' spacing (a row's
// columns start from the checkpoint before it), within made_columns_bytes,
// so that each period makes its points' columns about 1.3 times over (the
// windows reach one window's points past a row's last). One task when the
// columns are stored. The tasks stay as they are, and so do their bits.
int tasks_in_row(const surrogates& sur, const periodjob& j)
{
    const int nwin = nwindows(j.p);
    if (sur.stored() || nwin == 0)
        return 1;
    const int mid = nwin / 2;
    const double len = double(j.p.last[std::size_t(mid)] - mid + 1);
    const double point = double(sur.blocks) * colblock * 4.0;
    const double want = std::max(2.0 * len, 4.0 * checkpoint_every);
    int row = std::max(1, static_cast<int>(std::ceil(want / double(j.per))));
    while (row > 1 && (double(row * j.per) + len) * point > made_columns_bytes)
        --row;
    return row;
}

// The period's results once its plan is made: every window untested until
// its task says otherwise.
void start_job(const series& s, const surrogates& sur, float filtper, const signifconf& c,
               periodjob& j)
{
    make_plan(s, winwidth_of(filtper, c.win.wfac), filtfrq_of(filtper), c.win.shape, j.p,
              c.win.fit);
    const int nwin = nwindows(j.p);
    const std::size_t nl = c.levels.size();
    j.out.win.assign(std::size_t(nwin), window{});
    j.out.amp.assign(std::size_t(nwin), nan);
    j.out.p_value.assign(std::size_t(nwin), nan);
    j.out.threshold.assign(std::size_t(nwin) * nl, nan);
    j.out.global.assign(nl, nan);
    j.out.tested = 0;
    j.surrogate_max.assign(std::size_t(sur.K), -inf);
    j.out.mean_amp = nan;
    j.out.mean_threshold.assign(nl, nan);
    j.sums.assign(std::size_t(sur.K) + 1, 0.0);
    j.merged = 0;
    j.early.clear();
    j.per = c.win.shape == taper::rect ? runningwindows : taskwindows;
    if (expansion_serves(c.win.shape) && nwin > 0) {
        // The expansion's sums start again with each task, at the cost of
        // a window's points, and its terms grow with the task's span: tasks
        // of about the windows' length balance the two.
        const int mid = nwin / 2;
        const int len = j.p.last[std::size_t(mid)] - mid + 1;
        j.per = std::clamp((len + fitgroup - 1) / fitgroup * fitgroup, 8 * fitgroup,
                           32 * runningwindows);
    }
    if (moments_serve(c.win.shape) && nwin > 0) {
        // The moments start again with each task, and their reference
        // time keeps |t - tref| within about 1.5 windows' spans over two
        // windows' lengths of windows (moments.cpp).
        const int mid = nwin / 2;
        const int len = j.p.last[std::size_t(mid)] - mid + 1;
        j.per = std::clamp((2 * len + fitgroup - 1) / fitgroup * fitgroup, 8 * fitgroup,
                           32 * runningwindows);
    }
    j.tasks = (nwin + j.per - 1) / j.per;
    j.left = j.tasks;
    j.row = tasks_in_row(sur, j);
}

// The period's mean amplitude and the thresholds of the surrogates' means
// over the same windows, from the sums merged in task order.
void finish_means(const surrogates& sur, const signifconf& c, periodjob& j)
{
    if (j.out.tested == 0)
        return;
    const double n = double(j.out.tested);
    j.out.mean_amp = j.sums[0] / n;
    std::vector<double> means(std::size_t(sur.K));
    for (int q = 1; q <= sur.K; ++q)
        means[std::size_t(q - 1)] = j.sums[std::size_t(q)] / n;
    j.out.means = means; // before order_thresholds reorders them
    order_thresholds(means, c.levels, j.out.mean_threshold);
}

// The period's global thresholds, once every task is done. A maximum does
// not depend on which thread saw which window.
void finish_job(const surrogates& sur, const signifconf& c, periodjob& j)
{
    j.out.surrogate_max = j.surrogate_max; // before thresholds reorders them
    if (j.out.tested > 0)
        thresholds(j.surrogate_max, sur.K, sur.K, rank_order(c.levels, sur.K), j.out.global.data());
    finish_means(sur, c, j);
    j.finished = true;
}

// A task's sums into its period's, in task order, so that the means do
// not depend on which thread finished first. Tasks are handed out in order,
// so only a few wait for their turn.
void merge_summaries(int task, const worker& w, periodjob& j)
{
    auto add = [&j](const std::vector<double>& v) {
        for (std::size_t q = 0; q < j.sums.size(); ++q)
            j.sums[q] = j.sums[q] + v[q];
        ++j.merged;
    };
    if (task != j.merged) {
        j.early.emplace(task, w.sums);
        return;
    }
    add(w.sums);
    for (auto it = j.early.find(j.merged); it != j.early.end(); it = j.early.find(j.merged)) {
        add(it->second);
        j.early.erase(it);
    }
}

// A scan's periods in flight, shared by its threads under m.
struct scanstate {
    std::mutex m;
    std::condition_variable cv;
    std::map<std::size_t, std::unique_ptr<periodjob>> active;
    std::size_t n = 0, nextplan = 0, delivered = 0;
    std::exception_ptr failed;
};

using deliverfn = std::function<void(std::size_t, const periodsignif&)>;

// Hands each finished period, in order, to done; with m held.
void deliver(scanstate& sc, const deliverfn& done)
{
    for (auto it = sc.active.find(sc.delivered); it != sc.active.end() && it->second->finished;
         it = sc.active.find(sc.delivered)) {
        if (!sc.failed) {
            try {
                done(sc.delivered, it->second->out);
            } catch (...) {
                sc.failed = std::current_exception();
            }
        }
        sc.active.erase(it);
        ++sc.delivered;
    }
    sc.cv.notify_all();
}

// The next tasks of job (job->row of them in a row), each run with m
// released and its results merged.
void run_next_task(const series& s, const surrogates& sur, const signifconf& c,
                   const signifkernels& kt, const deliverfn& done, scanstate& sc,
                   periodjob* job, worker& w, std::unique_lock<std::mutex>& lock)
{
    const int cols = sur.blocks * colblock;
    const int first = job->handed;
    const int count = std::min(job->row, job->tasks - first);
    job->handed += count;
    const int nwin = nwindows(job->p);
    const int from = job->per * first, to = std::min(nwin, job->per * (first + count));
    lock.unlock();
    make_columns(sur, 0, sur.blocks, from, job->p.last[std::size_t(to - 1)] + 1, w.cols);
    for (int task = first; task < first + count; ++task) {
        if (task > first)
            lock.unlock();
        const int k0 = job->per * task;
        const int k1 = std::min(nwin, k0 + job->per);
        w.column_max.assign(std::size_t(cols), -inf);
        w.sums.assign(std::size_t(sur.K) + 1, 0.0);
        w.tested = 0;
        run_task(s, sur, job->p, c, kt, k0, k1, w, job->out);
        lock.lock();
        job->out.tested += w.tested;
        for (int q = 1; q <= sur.K; ++q)
            job->surrogate_max[std::size_t(q - 1)] =
                std::max(job->surrogate_max[std::size_t(q - 1)], w.column_max[std::size_t(q)]);
        merge_summaries(task, w, *job);
        // Tasks of this row are left until its last, so the job ends there.
        if (--job->left == 0) {
            finish_job(sur, c, *job);
            deliver(sc, done);
        }
    }
}

// The next period's plan, made with m released.
void plan_next_period(const series& s, const surrogates& sur, const std::vector<float>& periods,
                      const signifconf& c, const deliverfn& done, scanstate& sc,
                      std::unique_lock<std::mutex>& lock)
{
    const std::size_t i = sc.nextplan++;
    auto j = std::make_unique<periodjob>();
    periodjob* pj = j.get();
    sc.active.emplace(i, std::move(j));
    lock.unlock();
    start_job(s, sur, periods[i], c, *pj);
    lock.lock();
    pj->planned = true;
    if (pj->tasks == 0) {
        finish_job(sur, c, *pj);
        deliver(sc, done);
    }
    sc.cv.notify_all();
}

} // namespace

void signif_scan(const series& s, const surrogates& sur, const std::vector<float>& periods,
                 const signifconf& c, const deliverfn& done)
{
    // The one place where the engine's kernels are chosen, once per scan.
    const signifkernels& kt = signif_kernels(c.kern);
    scanstate sc;
    sc.n = periods.size();
    on_threads(std::max(1, c.threads), [&](int) {
        worker w;
        std::unique_lock<std::mutex> lock(sc.m);
        while (sc.delivered < sc.n && !sc.failed) {
            // The earliest period with a task to hand out comes first.
            periodjob* job = nullptr;
            for (auto& [i, j] : sc.active) {
                if (j->planned && j->handed < j->tasks) {
                    job = j.get();
                    break;
                }
            }
            if (job) {
                run_next_task(s, sur, c, kt, done, sc, job, w, lock);
                continue;
            }
            // Else the next period's plan, while few periods are in flight.
            if (sc.nextplan < sc.n && sc.nextplan < sc.delivered + periodsinflight) {
                plan_next_period(s, sur, periods, c, done, sc, lock);
                continue;
            }
            sc.cv.wait(lock);
        }
    });
    if (sc.failed)
        std::rethrow_exception(sc.failed);
}

void signif_period(const series& s, const surrogates& sur, float filtper,
                   const signifconf& c, periodsignif& out)
{
    signif_scan(s, sur, {filtper}, c, [&out](std::size_t, const periodsignif& r) { out = r; });
}

} // namespace tolmarin
