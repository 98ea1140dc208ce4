// The scan's result files, written under temporary names in their own
// folder and given their names only once all are complete and on disk, so
// that a run that fails or is stopped leaves the old files as they were.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include <sys/types.h>

#include "io/sink.h"
#include "shared/tmpnames.h"

namespace tolmarin {

// A result file under its temporary name (tmp, empty once renamed or
// removed) and its slot among the signal handler's names. Its sink is on
// the temporary file but bears the result's name, which diagnostics show.
struct tmpout {
    std::string name;
    std::string tmp;
    int slot = 0;
    sink s;
};

// Creates a temporary file beside name, with the permissions mode, and
// records it in tn's slot. An iofail naming the result file when it cannot.
void open_tmp(tmpout& o, tmpnames& tn, const std::string& name, int slot, mode_t mode);

// Hands the rest to the file, flushes it to disk and closes it; every step
// is checked (an iofail).
void finish_tmp(tmpout& o);

// Gives the finished files their names: each of the files beside the table
// first, in order, exchanged with its old one where there is one, then the
// table, which replaces the old one in one step. When a file cannot be
// renamed the steps before it are undone, and the iofail says that the old
// files are left as they were, or, when even the undoing fails, exactly
// which files are left.
void commit_files(tmpout& tsv, std::initializer_list<tmpout*> beside, tmpnames& tn);

// After a failure: closes the file if it is open and removes it unless it
// has its name. The run fails already, so nothing here is reported.
void drop_tmp(tmpout& o, tmpnames& tn);

} // namespace tolmarin
