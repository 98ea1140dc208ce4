// tolmarin-scan: maps amplitude and phase of an unevenly spaced time series
// over a grid of periods, on every core (see scan/options.h).
#include "scan/scan.h"

int main(int argc, char** argv)
{
    return scan_main(argc, argv);
}
