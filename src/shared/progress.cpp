// The scan's progress bar: "[###   ] 12/30 periods, 1:05 left", redrawn
// in place with a carriage return at most every few tenths of a second.
#include "shared/progress.h"

#include <string>

#include "analysis/sweep.h"

namespace tolmarin {

namespace {

// cum gets one entry more than work: cum[i] is the work of the first i periods, so tick and
// time_left can index it by the number done. Work of 2, 3 and 5 gives 0, 2, 5, 10.
progress bar_of(const std::vector<double>& work, double after, const char* label, std::FILE* f,
                bool shown)
{
    progress b;
    b.shown = shown;
    b.f = f;
    b.label = label;
    b.after = after;
    double sum = 0.0;
    b.cum.push_back(0.0);
    for (double w : work)
        b.cum.push_back(sum += w);
    b.start = b.last = std::chrono::steady_clock::now();
    return b;
}

} // namespace

// The data pass's whole work goes in as after, so the time left shown here covers that pass too,
// while the bar itself fills on the significance work alone.
progress sig_progress(const scanwork& w, std::FILE* f, bool shown)
{
    double data = 0.0;
    for (double d : w.data)
        data += d;
    return bar_of(w.sig, data, "significance", f, shown);
}

progress data_progress(const scanwork& w, std::FILE* f, bool shown)
{
    return bar_of(w.data, 0.0, "data", f, shown);
}

double time_left(const progress& b, int done, double spent)
{
    // A negative result means no estimate, and tick then shows no time.
    if (b.cum.empty() || done <= 0 || std::size_t(done) >= b.cum.size())
        return -1.0;
    const double now = b.cum[std::size_t(done)];
    if (!(now > 0.0))
        return -1.0;
    const double rest = b.cum.back() - now + b.after;
    if (b.prior > 0.0) {
        // Until the work done reaches u, the missing part is charged at the prior pace. With u =
        // 10, now = 4, spent = 8 and prior = 1 the pace is (8 + 6) / 10 = 1.4 seconds per unit; at
        // now = u it equals spent / now, so the estimate does not jump.
        const double u = priorshare * b.cum.back();
        if (now < u)
            return rest * (spent + (u - now) * b.prior) / u;
    }
    return spent * rest / now;
}

double pace_of(const progress& b, double spent)
{
    // Seconds per unit of work, the unit in which time_left reads prior; 0 there means no prior.
    return !b.cum.empty() && b.cum.back() > 0.0 ? spent / b.cum.back() : 0.0;
}

progress make_progress(const std::vector<float>& periods, const series& s, float wfac,
                       std::FILE* f, bool shown)
{
    progress b;
    b.shown = shown;
    b.f = f;
    double sum = 0.0;
    b.cum.reserve(periods.size() + 1);
    b.cum.push_back(0.0);
    // A hidden bar skips the cost of sweepwork but keeps cum at its full length, all zeros.
    for (float p : periods)
        b.cum.push_back(sum += shown ? sweepwork(s, winwidth_of(p, wfac)) : 0.0);
    b.start = b.last = std::chrono::steady_clock::now();
    return b;
}

void tick(progress& b, int done, int total)
{
    // Kept up to date even when the bar is hidden.
    b.done = done;
    b.total = total;
    if (!b.shown)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The last tick is drawn however soon it follows the one before, so the bar ends full.
    if (done < total && now - b.last < b.every)
        return;
    b.last = now;
    const double all = b.cum.empty() ? 0.0 : b.cum.back();
    const double f = all > 0.0 ? b.cum[std::size_t(done)] / all : 1.0;
    const double spent = std::chrono::duration<double>(now - b.start).count();
    const int width = 30;
    const int filled = static_cast<int>(f * width + 0.5);
    std::string line = "\r[" + std::string(std::size_t(filled), '#') +
                       std::string(std::size_t(width - filled), ' ') + "] " +
                       (b.label.empty() ? std::string() : b.label + " ") +
                       std::to_string(done) + "/" + std::to_string(total) + " periods";
    const double est = time_left(b, done, spent);
    // With every period done a time is still shown if work remains in after. An estimate of 65.2
    // seconds reads "1:05".
    if (done > 0 && (done < total || b.after > 0.0) && est >= 0.0) {
        const long left = static_cast<long>(est + 0.5);
        const long sec = left % 60;
        line += ", " + std::to_string(left / 60) + (sec < 10 ? ":0" : ":") +
                std::to_string(sec) + " left ";
    } else {
        // The carriage return erases nothing, so blanks cover the end of a longer line drawn
        // before.
        line += "            ";
    }
    std::fputs(line.c_str(), b.f);
    std::fflush(b.f);
    b.drawn = true;
}

void clear_progress(progress& b)
{
    // Clearing drawn makes a second call write nothing until tick draws again.
    if (b.shown && b.drawn) {
        std::fputs("\r\033[K", b.f);
        std::fflush(b.f);
        b.drawn = false;
    }
}

} // namespace tolmarin
