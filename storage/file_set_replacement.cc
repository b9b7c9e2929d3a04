#include "storage/file_set_replacement.h"

#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "storage/commit_record.h"
#include "storage/kill_points.h"
#include "storage/types.h"

namespace {

long operations_counted = 0;
long failing_operation = -1;

// Counts one file operation and fails it when the test hook asks for it.
void count_operation(const std::string& file_name, const char* origin) {
  if (operations_counted++ == failing_operation)
    throw File_Error(EIO, file_name, origin);
}

std::string folder_of(const std::string& file_name) {
  std::string::size_type slash = file_name.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : file_name.substr(0, slash);
}

}  // namespace

long File_Set_Replacement::fail_at_step(long step) {
  const long counted = operations_counted;
  operations_counted = 0;
  failing_operation = step;
  return counted;
}

File_Set_Replacement::File_Set_Replacement(std::string record_name)
    : record_name_(std::move(record_name)) {}

File_Set_Replacement::~File_Set_Replacement() {
  for (const Staged& staged : staged_) {
    if (!staged.installed)
      unlink(staged.temp_name.c_str());
  }
  if (!record_left_)
    remove_backups();
}

void File_Set_Replacement::remove_backups() {
  for (Staged& staged : staged_) {
    if (!staged.backed_up)
      continue;
    kill_points::reach();
    unlink(staged.backup_name.c_str());
    staged.backed_up = false;
  }
}

void File_Set_Replacement::check_names(const std::string& file_name) {
  regular_file_present(file_name);
  regular_file_present(file_name + ".tmp", false);
  regular_file_present(file_name + ".old", false);
}

void File_Set_Replacement::stage(const std::string& file_name,
                                 const std::vector<unsigned char>& content,
                                 const block_index_file::Write_Origins& origins) {
  // A file that the record could not name, and so a recovery could not
  // put back, is refused before anything is written for it.
  if (!record_name_.empty())
    commit_record::stored_name(record_name_, file_name);
  Staged staged{file_name, file_name + ".tmp", file_name + ".old", origins.rename};
  // Refused before anything is written, and named as they are: an open for
  // writing waits on a pipe for ever, and a link would be written through.
  check_names(file_name);
  try {
    count_operation(file_name, origins.write);
    // A staged file left by an earlier run is replaced, never written
    // through: whatever takes its name meanwhile makes the open fail.
    unlink(staged.temp_name.c_str());
    Raw_File file(staged.temp_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666,
                  origins.open);
    staged_.push_back(staged);
    kill_points::reach();
    if (const int error = write_all(file.fd(), content.data(), content.size()))
      throw File_Error(error, file_name, origins.write);
    kill_points::reach();
    if (fsync(file.fd()) != 0)
      throw File_Error(errno, file_name, origins.sync);
  } catch (const File_Error& e) {
    throw File_Error(e.error_number, file_name, e.origin);
  }
}

void File_Set_Replacement::back_up(Staged& staged) {
  count_operation(staged.file_name, staged.rename_origin);
  // A backup left by an interrupted earlier run is stale; anything but a
  // file at its name is not ours to remove.
  regular_file_present(staged.backup_name, false);
  kill_points::reach();
  unlink(staged.backup_name.c_str());
  kill_points::reach();
  if (link(staged.file_name.c_str(), staged.backup_name.c_str()) == 0) {
    staged.backed_up = true;
    return;
  }
  if (errno != ENOENT)
    throw File_Error(errno, staged.file_name, staged.rename_origin);
}

bool File_Set_Replacement::put_back() {
  bool all_back = true;
  for (auto staged = staged_.rbegin(); staged != staged_.rend(); ++staged) {
    if (!staged->installed)
      continue;
    if (staged->backed_up) {
      staged->backed_up = rename(staged->backup_name.c_str(), staged->file_name.c_str()) != 0;
      all_back = all_back && !staged->backed_up;
    } else if (unlink(staged->file_name.c_str()) != 0) {
      all_back = false;
    }
    staged->installed = false;
  }
  return all_back;
}

void File_Set_Replacement::undo_after(const File_Error& error) {
  const bool all_back = put_back();
  if (!record_name_.empty()) {
    try {
      if (!all_back)
        throw error;
      commit_record::remove(record_name_);
    } catch (const File_Error&) {
      // The record and the backups it names let the next writer finish
      // what could not be put back here.
      record_left_ = true;
    }
  } else if (!all_back) {
    // Without a record a backup that could not be moved back is the only
    // copy of the old file.
    record_left_ = true;
  }
  throw error;
}

void File_Set_Replacement::install() {
  // Backups first: until the first rename nothing visible has changed.
  for (Staged& staged : staged_)
    back_up(staged);
  // Readers wait while files are renamed; a killed writer's lock ends with
  // it, and its record tells readers that the files are not to be read.
  std::unique_ptr<commit_record::Folder_Lock> lock;
  if (!record_name_.empty()) {
    lock = std::make_unique<commit_record::Folder_Lock>(folder_of(record_name_),
                                                        commit_record::Folder_Lock::exclusive);
    std::vector<commit_record::Entry> entries;
    for (const Staged& staged : staged_)
      entries.push_back({staged.file_name, staged.backed_up});
    count_operation(record_name_, origin::commit_record_write);
    kill_points::reach();
    commit_record::write(record_name_, entries);
  }
  for (Staged& staged : staged_) {
    try {
      count_operation(staged.file_name, staged.rename_origin);
      kill_points::reach();
      if (rename(staged.temp_name.c_str(), staged.file_name.c_str()) != 0)
        throw File_Error(errno, staged.file_name, staged.rename_origin);
    } catch (const File_Error& e) {
      undo_after(e);
    }
    staged.installed = true;
  }
  // Make the renames durable; a folder that cannot be synced still holds
  // complete files.
  std::set<std::string> folders;
  for (const Staged& staged : staged_)
    folders.insert(folder_of(staged.file_name));
  for (const std::string& name : folders) {
    int folder = open(name.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
      kill_points::reach();
      fsync(folder);
      close(folder);
    }
  }
  if (!record_name_.empty()) {
    kill_points::reach();
    try {
      commit_record::remove(record_name_);
    } catch (const File_Error& e) {
      undo_after(e);
    }
  }
  lock.reset();
  remove_backups();
  staged_.clear();
}
