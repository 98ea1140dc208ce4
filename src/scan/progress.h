// The scan's progress bar: periods written and the time left, drawn on a
// terminal while the table is written. A plain record that the writing
// thread brings up to date, period by period.
#pragma once

#include <chrono>
#include <cstdio>
#include <vector>

namespace tolmarin {

struct progress {
    bool shown = false;          // drawn at all (the program: stderr is a terminal)
    std::FILE* f = nullptr;      // where it is drawn
    std::vector<double> cum;     // the periods' lengths summed, from 0 (cum[k]: the first k)
    std::chrono::steady_clock::time_point start, last;  // of the scan, of the last drawing
    std::chrono::milliseconds every{200};  // least time between drawings before the end
    int done = 0;                // periods written, of total
    int total = 0;
    bool drawn = false;          // the bar stands on its line
};

// A bar for the grid periods, started now. The time left is estimated from
// the periods' lengths: a window's points, and so its work, grow with the
// period.
progress make_progress(const std::vector<float>& periods, std::FILE* f, bool shown);

// Records that done periods of total are written, and draws the bar when it
// is shown and a drawing is due (always for the last period).
void tick(progress& b, int done, int total);

// Clears the bar's line, if it was drawn.
void clear_progress(progress& b);

} // namespace tolmarin
