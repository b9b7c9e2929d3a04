#include "storage/commit_record.h"

#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include "storage/settings.h"
#include "storage/types.h"

namespace commit_record {

namespace {

std::string folder_of(const std::string& file_name) {
  const std::string::size_type slash = file_name.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : file_name.substr(0, slash);
}

void sync_folder(const std::string& file_name) {
  const int folder = open(folder_of(file_name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
}

std::string full_name(const std::string& record_name, const std::string& stored) {
  return folder_of(record_name) + "/" + stored;
}

// What may stand at a name that an undo renames over or removes: the file
// a commit wrote, a link as a database file may be one, or nothing. A
// backup is renamed into place, so only a file of its own or nothing may
// stand there: a link, pipe or folder would become the database's file.
void check_undo_names(const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    struct stat status;
    if (lstat(entry.file_name.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
        !S_ISLNK(status.st_mode))
      throw File_Error(0, entry.file_name, origin::not_regular_file);
    if (entry.backed_up)
      regular_file_present(entry.file_name + ".old", false);
  }
}

std::vector<Entry> read_entries(const std::string& record_name, Committed_Files which) {
  // Anything but a file (a pipe would hold the writer for ever) is damage.
  struct stat status;
  if (stat(record_name.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    throw File_Error(0, record_name, origin::commit_record_read);
  std::ifstream in(record_name);
  if (!in)
    throw File_Error(errno, record_name, origin::commit_record_read);
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string text = whole.str();
  // A commit names at least one file and ends every line; the record is
  // written whole under another name first, so it is never cut short.
  if (text.empty() || text.back() != '\n')
    throw File_Error(0, record_name, origin::commit_record_read);
  std::istringstream lines(text);
  std::vector<Entry> entries;
  std::set<std::string> named;
  std::string line;
  while (std::getline(lines, line)) {
    // "old <file>": the old version is kept; "new <file>": there was none.
    if (line.size() < 5 || line[3] != ' ' ||
        (line.compare(0, 3, "old") != 0 && line.compare(0, 3, "new") != 0))
      throw File_Error(0, record_name, origin::commit_record_read);
    // A commit names each file it stages once, by its bare name in the
    // record's folder. Anything else did not come from a commit, and
    // undoing it could rename or remove any file the run may reach.
    const std::string stored = line.substr(4);
    if (!is_committed_file_name(stored, which) || !named.insert(stored).second)
      throw File_Error(0, record_name, origin::commit_record_foreign_file);
    entries.push_back({full_name(record_name, stored), line[0] == 'o'});
  }
  return entries;
}

}  // namespace

std::string stored_name(const std::string& record_name, const std::string& file_name) {
  const std::string::size_type slash = record_name.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : record_name.substr(0, slash + 1);
  if (file_name.compare(0, folder.size(), folder) == 0) {
    const std::string stored = file_name.substr(folder.size());
    if (is_committed_file_name(stored))
      return stored;
  }
  throw File_Error(0, file_name, origin::commit_record_foreign_stage);
}

std::string name_in(const std::string& folder) {
  if (folder.empty() || folder.back() == '/')
    return folder + "unfinished_commit";
  return folder + "/unfinished_commit";
}

void write(const std::string& record_name, const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& entry : entries)
    text += std::string(entry.backed_up ? "old " : "new ") +
            stored_name(record_name, entry.file_name) + "\n";
  const std::string temp_name = record_name + ".tmp";
  // A pipe at either name would hold the writer for ever, and a link at the
  // temporary one would be written through: refused, named as they are. A
  // file left there by an earlier run is replaced.
  regular_file_present(record_name);
  regular_file_present(temp_name, false);
  unlink(temp_name.c_str());
  {
    Raw_File file(temp_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666,
                  origin::commit_record_write);
    if (::write(file.fd(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        fsync(file.fd()) != 0) {
      const int error = errno;
      unlink(temp_name.c_str());
      throw File_Error(error, record_name, origin::commit_record_write);
    }
  }
  if (rename(temp_name.c_str(), record_name.c_str()) != 0) {
    const int error = errno;
    unlink(temp_name.c_str());
    throw File_Error(error, record_name, origin::commit_record_write);
  }
  sync_folder(record_name);
}

void remove(const std::string& record_name) {
  if (unlink(record_name.c_str()) != 0 && errno != ENOENT)
    throw File_Error(errno, record_name, origin::commit_record_remove);
  sync_folder(record_name);
}

bool present(const std::string& record_name) { return access(record_name.c_str(), F_OK) == 0; }

void undo(const std::string& record_name, const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    const std::string& name = entry.file_name;
    if (entry.backed_up) {
      // A backup already moved back is gone; one that is the same file as
      // its original stays beside it, and rename() leaves both.
      if (rename((name + ".old").c_str(), name.c_str()) != 0 && errno != ENOENT)
        throw File_Error(errno, name, origin::commit_record_undo);
    } else if (unlink(name.c_str()) != 0 && errno != ENOENT) {
      throw File_Error(errno, name, origin::commit_record_undo);
    }
    unlink((name + ".tmp").c_str());
  }
  sync_folder(record_name);
  remove(record_name);
  for (const Entry& entry : entries) {
    if (entry.backed_up)
      unlink((entry.file_name + ".old").c_str());
  }
}

void recover(const std::string& record_name, Committed_Files which) {
  if (!present(record_name))
    return;
  const std::vector<Entry> entries = read_entries(record_name, which);
  check_undo_names(entries);
  undo(record_name, entries);
}

Folder_Lock::Folder_Lock(const std::string& folder, Mode mode)
    : fd_(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (fd_ < 0)
    return;
  while (flock(fd_, mode == exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
  }
}

Folder_Lock::~Folder_Lock() {
  if (fd_ >= 0)
    close(fd_);
}

}  // namespace commit_record
