// Console messages and side-file lines.
#include "output/messages.h"

void msg_noarg(sink& s)
{
    put_line(s, "");
    put_line(s, "");
    put_line(s, " Error - pass config file via the command line!");
}

void msg_nocfg(sink& s)
{
    put_line(s, "");
    put_line(s, "");
    put_line(s, " Error - Can't open config file!");
}
