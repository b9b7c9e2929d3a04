#ifndef TESSEL_STORAGE_FILE_SET_REPLACEMENT_H
#define TESSEL_STORAGE_FILE_SET_REPLACEMENT_H

// Replaces several files as one step. Every new content is first written
// and synced beside its file; only when all are written are they renamed
// into place. A rename that fails puts back the files already replaced, so
// after any failure each file holds its old bytes or is missing as before.

#include <string>
#include <vector>

#include "storage/block_index_file.h"

class File_Set_Replacement {
 public:
  File_Set_Replacement() = default;
  // Removes whatever an unfinished or failed replacement left beside the
  // files; the files themselves keep their old contents.
  ~File_Set_Replacement();
  File_Set_Replacement(const File_Set_Replacement&) = delete;
  File_Set_Replacement& operator=(const File_Set_Replacement&) = delete;

  // Writes `content` beside `file_name`. Errors name `file_name`.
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
  void put_back();

  std::vector<Staged> staged_;
};

#endif
