#ifndef TESSEL_STORAGE_FILE_SET_REPLACEMENT_H
#define TESSEL_STORAGE_FILE_SET_REPLACEMENT_H

// Replaces several files as one step. Every new content is first written
// and synced beside its file; only when all are written are they renamed
// into place. A rename that fails puts back the files already replaced, so
// after any failure each file holds its old bytes or is missing as before.
// With a commit record (storage/commit_record.h) the renames are also
// recoverable after the process is killed among them.

#include <string>
#include <vector>

#include "storage/block_index_file.h"

class File_Error;

class File_Set_Replacement {
 public:
  // `record_name` empty: no commit record, for files that no reader needs
  // to see together.
  explicit File_Set_Replacement(std::string record_name = std::string());
  // Removes whatever an unfinished or failed replacement left beside the
  // files; the files themselves keep their old contents. Backups that a
  // commit record still names stay for its recovery.
  ~File_Set_Replacement();
  File_Set_Replacement(const File_Set_Replacement&) = delete;
  File_Set_Replacement& operator=(const File_Set_Replacement&) = delete;

  // Refuses (File_Error naming it, origin::not_regular_file) anything but
  // a regular file at `file_name` or at a name its replacement is written
  // or kept under, "<file>.tmp" and "<file>.old", where a link too is
  // refused. A writer checks these names before it writes anything.
  static void check_names(const std::string& file_name);
  // Writes `content` beside `file_name`. Errors name `file_name`, or the
  // name of check_names() that holds no regular file.
  void stage(const std::string& file_name, const std::vector<unsigned char>& content,
             const block_index_file::Write_Origins& origins);
  // Moves every staged file into place, or none of them (File_Error).
  void install();

  bool empty() const { return staged_.empty(); }

  // Test hook: the file operation with this number (counted from 0 over all
  // replacements from now on: each staged write, each backup link, each
  // rename) fails with EIO; a negative number turns failures off. Returns
  // the number of operations counted since the previous call.
  static long fail_at_step(long step);

 private:
  struct Staged {
    std::string file_name;
    std::string temp_name;
    std::string backup_name;
    const char* rename_origin;
    bool backed_up = false;
    bool installed = false;
  };

  void back_up(Staged& staged);
  // True when every installed file is back as it was.
  bool put_back();
  // Puts the installed files back after `error`, then raises it.
  [[noreturn]] void undo_after(const File_Error& error);
  void remove_backups();

  std::string record_name_;
  // A commit record stays on disk and needs the backups it names.
  bool record_left_ = false;
  std::vector<Staged> staged_;
};

#endif
