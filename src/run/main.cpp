// tolmarin: follows one periodic component through an unevenly spaced time
// series. Started with one argument, the configuration file name.
#include "run/run.h"

int main(int argc, char** argv)
{
    return tolmarin::run(argc, argv);
}
