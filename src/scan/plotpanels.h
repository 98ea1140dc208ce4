// The panels of the scan's plot script: the maps' parts (plotmap.cpp: the
// period axis' ticks, the boxes of the windows, a map's layers, the phase
// map) and the mean amplitude beside the amplitude map (plotside.cpp).
#pragma once

#include <string>

#include "scan/plot.h"

namespace tolmarin {

// The commands that draw one map: its skipped windows in grey, then its
// fitted ones coloured by colour.
std::string mapplot(const std::string& colour);

// The head's functions that draw each window's box on its period's band
// (win and winend, gnuplot reading a row at a time), halfstep the half-width
// of a period's only window.
std::string boxes_head(double halfstep);

// The marks of the windows above the map-wide threshold, drawn over the
// amplitude map when there is one.
std::string map_marks_plot(bool any);

// The phase map, masked by significance when sig, else by amplitude.
std::string phase_panel(const plotinfo& p, bool sig, const std::string& pcut);

// Beside the amplitude map, on the same period axis: each period's mean
// amplitude, the periods above their global threshold marked when sig.
std::string side_panel(const plotinfo& p, bool top, bool sig);

} // namespace tolmarin
