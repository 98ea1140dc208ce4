// Output that replaces a file in one step: the new text goes to a temporary
// file in the folder of the name it replaces, is flushed to disk and renamed
// into place, so that the name holds either the whole old file or the whole
// new one, whatever stops the writer. A name that exists and is not a
// regular file (a device such as /dev/null, a pipe) is written in place.
// Also here: whether two names would touch the same file, the stale
// temporary files of writers that no longer run, and the advisory lock on
// a folder.
#pragma once

#include <string>

#include "io/sink.h"

namespace tolmarin {

// A file being replaced. The sink written to bears name, which the
// diagnostics show; tmp is the temporary file while one is open.
struct replacement {
    std::string name;     // the name as given
    std::string target;   // the name that is replaced: name, or where its links lead
    std::string tmp;      // the temporary file beside target; empty when none
    bool inplace = false; // written in place, as a device or pipe is
    bool follow = true;   // a symbolic link at name is followed (else replaced itself)
    int fd = -1;          // the temporary file's descriptor, locked while it is written
};

// Whether a symbolic link at the name is followed to the file it names, as
// for a file the user names, or replaced itself, as for a file of a fixed
// name that a link planted there must not redirect.
enum class links { follow, replace };

// Opens s for the new contents of name. A regular file, or a name that does
// not exist yet, gets a temporary file NAME.part-PID-XXXXXX in its folder
// (for a link that is followed, the folder of the link's target, whose name
// is then replaced), with the mode of the file it replaces or, for a new
// one, what the umask leaves of 0666; the stale temporary files of earlier
// writers of that name are removed first (remove_stale). Anything else that
// exists is opened in place, as is a regular file that is writable in a
// folder that takes no new file. False, with errno set, when the file could
// not be opened for writing in place either: an existing regular file that
// may not be written is refused (EACCES) although its folder would take a
// new one.
bool open_replacement(replacement& r, sink& s, const std::string& name, links l);

// Like open_replacement, but a failure is an iofail ("cannot create").
void open_replacement_or_fail(replacement& r, sink& s, const std::string& name, links l);

// Hands the rest to the file, flushes it to disk, gives it its name and
// flushes the folder; for a file written in place, close_out. An iofail
// when a step fails ("cannot write", "cannot create" for the rename,
// "cannot close"); the temporary file is then removed and the old file is
// left as it was.
void commit_replacement(replacement& r, sink& s);

// After a failure: closes the file and removes the temporary one; the old
// file stays. Reports nothing (the run fails already).
void drop_replacement(replacement& r, sink& s);

// The new file is not wanted, nor the old one: the temporary file goes, and
// the name is removed if it exists (a link itself, never its target). A
// file written in place is closed and removed as delete_out does. An iofail
// when the name cannot be removed.
void delete_replacement(replacement& r, sink& s);

// Removes the temporary files NAME.part-PID-XXXXXX beside name that their
// writers left: those whose lock nobody holds and whose process does not
// run on this host. Best effort: what cannot be removed stays.
void remove_stale(const std::string& name);

// True when writing one of the names could change the file the other names:
// the same file (device and inode), a link and the name it replaces, or,
// for a name that does not exist yet, the same last component in the same
// folder (device and inode of the folder). Each name is taken both as it
// stands and through its symbolic links.
bool same_place(const std::string& a, const std::string& b);

// An advisory lock (flock) on a folder itself, which leaves no lock file
// behind; fd is -1 when it is not held.
struct folderlock {
    int fd = -1;
};

// Takes the lock, waiting for it without a time limit. 0 when it is held,
// else the system's reason (a folder that cannot be opened, a file system
// that refuses locks); the lock is then not held.
int lock_folder(folderlock& l, const std::string& path);

// Gives the lock back (nothing when it is not held).
void unlock_folder(folderlock& l);

} // namespace tolmarin
