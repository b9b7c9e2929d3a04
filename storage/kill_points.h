#ifndef TESSEL_STORAGE_KILL_POINTS_H
#define TESSEL_STORAGE_KILL_POINTS_H

// Test hook for crash tests: the process kills itself (SIGKILL) just before
// a chosen one of the file operations that change a database: each write of
// data pages, each sync of a data file, each write and sync of a file staged
// for a commit, each link, rename and unlink of a commit and the writing of
// its commit record. Numbered from 0 in the order the process reaches them.

namespace kill_points {

// Counts one such operation, and dies before it when it is the chosen one.
void reach();
// Chooses the operation with this number, counted from now on; a negative
// number chooses none. Returns the operations counted since the last call.
long kill_at(long step);

}  // namespace kill_points

#endif
