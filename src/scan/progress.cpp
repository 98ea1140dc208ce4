// The scan's progress bar: "[###   ] 12/30 periods, 1:05 left", redrawn
// in place with a carriage return at most every few tenths of a second.
#include "scan/progress.h"

#include <string>

#include "analysis/sweep.h"

namespace tolmarin {

double sweepwork(const series& s, float winwidth)
{
    std::vector<int> last;
    closing_points(s, winwidth, last);
    double work = 0.0;
    // The window that starts at point k ends at point last[k], both counted: k = 2 and last[k] = 5
    // give 4 points, so 4 + 128 = 132 is added.
    for (std::size_t k = 0; k < last.size(); ++k)
        work += double(last[k] - int(k) + 1) + windowcost;
    return work;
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
    // A hidden bar still gets one entry per period, all zero, which spares the sweeps' cost.
    for (float p : periods)
        b.cum.push_back(sum += shown ? sweepwork(s, winwidth_of(p, wfac)) : 0.0);
    // With last set to the start, nothing is drawn in the first 200 ms unless the final period is
    // done.
    b.start = b.last = std::chrono::steady_clock::now();
    return b;
}

void tick(progress& b, int done, int total)
{
    b.done = done;
    b.total = total;
    if (!b.shown)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (done < total && now - b.last < b.every)
        return;
    b.last = now;
    const double all = b.cum.empty() ? 0.0 : b.cum.back();
    // done indexes cum, so it must not exceed the number of periods given to make_progress.
    const double f = all > 0.0 ? b.cum[std::size_t(done)] / all : 1.0;
    const double spent = std::chrono::duration<double>(now - b.start).count();
    const int width = 30;
    const int filled = static_cast<int>(f * width + 0.5);
    std::string line = "\r[" + std::string(std::size_t(filled), '#') +
                       std::string(std::size_t(width - filled), ' ') + "] " +
                       std::to_string(done) + "/" + std::to_string(total) + " periods";
    if (done > 0 && done < total && f > 0.0) {
        // Assumes the rate so far holds: 30 s spent at f = 0.25 leaves 30 * 0.75 / 0.25 = 90 s,
        // shown as 1:30.
        const long left = static_cast<long>(spent * (1.0 - f) / f + 0.5);
        const long sec = left % 60;
        line += ", " + std::to_string(left / 60) + (sec < 10 ? ":0" : ":") +
                std::to_string(sec) + " left ";
    } else {
        // The carriage return erases nothing, so blanks cover the time left by an earlier drawing.
        line += "            ";
    }
    std::fputs(line.c_str(), b.f);
    std::fflush(b.f);
    b.drawn = true;
}

void clear_progress(progress& b)
{
    // Resetting drawn makes a repeated call do nothing until the next drawing.
    if (b.shown && b.drawn) {
        std::fputs("\r\033[K", b.f);
        std::fflush(b.f);
        b.drawn = false;
    }
}

} // namespace tolmarin
