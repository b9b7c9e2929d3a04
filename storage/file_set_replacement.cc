#include "storage/file_set_replacement.h"

#include <cerrno>
#include <set>

#include <fcntl.h>
#include <unistd.h>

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

File_Set_Replacement::~File_Set_Replacement() {
  for (const Staged& staged : staged_) {
    if (!staged.installed)
      unlink(staged.temp_name.c_str());
    if (staged.backed_up)
      unlink(staged.backup_name.c_str());
  }
}

void File_Set_Replacement::stage(const std::string& file_name,
                                 const std::vector<unsigned char>& content,
                                 const block_index_file::Write_Origins& origins) {
  Staged staged{file_name, file_name + ".tmp", file_name + ".old", origins.rename};
  try {
    count_operation(file_name, origins.write);
    Raw_File file(staged.temp_name, O_WRONLY | O_CREAT | O_TRUNC, 0666, origins.open);
    staged_.push_back(staged);
    if (const int error = write_all(file.fd(), content.data(), content.size()))
      throw File_Error(error, file_name, origins.write);
    if (fsync(file.fd()) != 0)
      throw File_Error(errno, file_name, origins.sync);
  } catch (const File_Error& e) {
    throw File_Error(e.error_number, file_name, e.origin);
  }
}

void File_Set_Replacement::back_up(Staged& staged) {
  count_operation(staged.file_name, staged.rename_origin);
  // A backup left by an interrupted earlier run is stale.
  unlink(staged.backup_name.c_str());
  if (link(staged.file_name.c_str(), staged.backup_name.c_str()) == 0) {
    staged.backed_up = true;
    return;
  }
  if (errno != ENOENT)
    throw File_Error(errno, staged.file_name, staged.rename_origin);
}

void File_Set_Replacement::put_back() {
  for (auto staged = staged_.rbegin(); staged != staged_.rend(); ++staged) {
    if (!staged->installed)
      continue;
    if (staged->backed_up)
      staged->backed_up = rename(staged->backup_name.c_str(), staged->file_name.c_str()) != 0;
    else
      unlink(staged->file_name.c_str());
    staged->installed = false;
  }
}

void File_Set_Replacement::install() {
  // Backups first: until the first rename nothing visible has changed.
  for (Staged& staged : staged_)
    back_up(staged);
  for (Staged& staged : staged_) {
    try {
      count_operation(staged.file_name, staged.rename_origin);
      if (rename(staged.temp_name.c_str(), staged.file_name.c_str()) != 0)
        throw File_Error(errno, staged.file_name, staged.rename_origin);
    } catch (const File_Error&) {
      put_back();
      throw;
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
      fsync(folder);
      close(folder);
    }
  }
  for (const Staged& staged : staged_) {
    if (staged.backed_up)
      unlink(staged.backup_name.c_str());
  }
  staged_.clear();
}
