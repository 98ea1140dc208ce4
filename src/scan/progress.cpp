// The scan's progress bar: "[###   ] 12/30 periods, 1:05 left", redrawn
// in place with a carriage return at most every few tenths of a second.
#include "scan/progress.h"

#include <string>

#include "analysis/sweep.h"

namespace tolmarin {

double sweepwork(const series& s, float winwidth)
{
    // The window rule of make_plan: each point but the last two starts a
    // window that closes at the first point at or beyond the width (a
    // difference or width that is not a number counts as inside); the
    // sweep ends at the window that would close at the last point.
    const int n = npoints(s);
    if (n < 3)
        return 0.0;
    const double width = winwidth;
    double work = 0.0;
    int last = 1;
    for (int first = 0;; ++first) {
        const double t0 = s.t[std::size_t(first)];
        if (last < first + 1)
            last = first + 1;
        while (!(double(s.t[std::size_t(last)]) - t0 >= width) && last < n - 1)
            ++last;
        if (last == n - 1)
            return work;
        work += double(last - first + 1) + windowcost;
    }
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
    for (float p : periods)
        b.cum.push_back(sum += shown ? sweepwork(s, winwidth_of(p, wfac)) : 0.0);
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
    const double f = all > 0.0 ? b.cum[std::size_t(done)] / all : 1.0;
    const double spent = std::chrono::duration<double>(now - b.start).count();
    const int width = 30;
    const int filled = static_cast<int>(f * width + 0.5);
    std::string line = "\r[" + std::string(std::size_t(filled), '#') +
                       std::string(std::size_t(width - filled), ' ') + "] " +
                       std::to_string(done) + "/" + std::to_string(total) + " periods";
    if (done > 0 && done < total && f > 0.0) {
        const long left = static_cast<long>(spent * (1.0 - f) / f + 0.5);
        const long sec = left % 60;
        line += ", " + std::to_string(left / 60) + (sec < 10 ? ":0" : ":") +
                std::to_string(sec) + " left ";
    } else {
        line += "            ";
    }
    std::fputs(line.c_str(), b.f);
    std::fflush(b.f);
    b.drawn = true;
}

void clear_progress(progress& b)
{
    if (b.shown && b.drawn) {
        std::fputs("\r\033[K", b.f);
        std::fflush(b.f);
        b.drawn = false;
    }
}

} // namespace tolmarin
