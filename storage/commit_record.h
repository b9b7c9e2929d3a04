#ifndef TESSEL_STORAGE_COMMIT_RECORD_H
#define TESSEL_STORAGE_COMMIT_RECORD_H

// The record that makes a commit of several files recoverable. A commit
// keeps the old version of each file it replaces as "<file>.old", then
// writes this record, synced, before it renames the first new file into
// place, and removes it after the last. While the record exists the files
// may be a mix of old and new ones; it names each file and whether an old
// version was kept, so that putting the old versions back brings every file
// to its state before the commit, whichever step a killed writer reached.
//
// The record's folder is locked while a commit renames files (exclusively)
// and while a reader reads the files that a commit replaces (shared), so
// that a reader sees all of them before the commit or all of them after it.

#include <string>
#include <vector>

#include "storage/settings.h"

namespace commit_record {

// Name of the record in the database folder `folder`.
std::string name_in(const std::string& folder);

struct Entry {
  std::string file_name;
  // The file existed, and its old version is kept beside it.
  bool backed_up;
};

// The name under which the record `record_name` names `file_name`: its
// bare name in the record's folder, so that the record still holds when the
// database is opened under another path. Only the files that a commit puts
// in place (is_committed_file_name() of storage/settings.h) may be named:
// for any other file, or one in another folder, raises File_Error naming
// `file_name`, as a recovery would refuse the record.
std::string stored_name(const std::string& record_name, const std::string& file_name);

// Writes the record durably: under a temporary name, synced, renamed,
// folder synced. Raises File_Error naming the record, or the file for a
// name that stored_name() refuses; nothing is written then.
void write(const std::string& record_name, const std::vector<Entry>& entries);

// The commit is complete: removes the record durably. Raises File_Error
// when the record stays: its files are then recovered to their old state.
void remove(const std::string& record_name);

bool present(const std::string& record_name);

// Puts every file of the record back as it was before the commit and then
// removes the record. Every step may be repeated, so an undo interrupted by
// a kill is finished by the next one. Raises File_Error when a step fails;
// the record then stays.
void undo(const std::string& record_name, const std::vector<Entry>& entries);

// Undoes the commit that `record_name` describes, when it exists. Raises
// File_Error when the record cannot be read or a step fails. A record that
// names anything but the files a commit stages beside it, or one of them
// twice, is damage: File_Error naming the record, before any step, so that
// nothing is renamed or removed and the record stays. `which` says whose
// commits the caller recovers: a rules run refuses a record that names a
// file of the map data, which none of its commits replaces.
void recover(const std::string& record_name,
             Committed_Files which = Committed_Files::every_kind);

// flock() on a folder for the life of the object; none when the folder
// cannot be opened (it then holds no database to protect).
class Folder_Lock {
 public:
  enum Mode { shared, exclusive };
  Folder_Lock(const std::string& folder, Mode mode);
  ~Folder_Lock();
  Folder_Lock(const Folder_Lock&) = delete;
  Folder_Lock& operator=(const Folder_Lock&) = delete;

 private:
  int fd_;
};

}  // namespace commit_record

#endif
