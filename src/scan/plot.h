// The scan's plot script: a gnuplot script that reads the table and draws
// the amplitude map (time on x, period on y, amplitude as colour) above the
// phase map (phase modulo 360 degrees, a cyclic palette). Skipped windows
// are left blank.
#pragma once

#include <string>
#include <vector>

namespace tolmarin {

struct plotinfo {
    std::string tsv;             // the table's file name, without its folder
    std::string series;          // the series file, as given
    std::vector<float> periods;  // the grid
    bool logaxis = true;         // period axis logarithmic
    float wfac = 3.0f;
    int iwin = 2;
    bool unwrap = true;
    double halfstep = 0.5;       // half the mean spacing of the series' times
};

// The script, LF line ends. It finds the table in its own folder (gnuplot's
// ARG0), or in the working directory when it is read from standard input.
std::string plot_script(const plotinfo& p);

// s as a gnuplot string in single quotes (a quote doubled).
std::string gp_quote(const std::string& s);

} // namespace tolmarin
