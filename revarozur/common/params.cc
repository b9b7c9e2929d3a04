/*
 * Stores each parameter as a file in a key directory reached through the symlink d inside the
 * store path, which is created when a Params is constructed. A writer puts the value in a
 * temporary file, syncs it, then renames it over the key's file under an exclusive flock of the
 * lock file and syncs the directory, so a reader sees either the old or the new whole value. Reads
 * of one key take no lock, and readAll takes a shared one.
 */
#include "revarozur/common/params.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "revarozur/common/params_keys.h"
#include "revarozur/common/swaglog.h"
#include "revarozur/common/util.h"

namespace {

constexpr int kMaxEintrRetries = 100;

// Set only by the signal handler below and polled by a blocking get.
volatile sig_atomic_t params_do_exit = 0;

void params_sig_handler(int) { params_do_exit = 1; }

// Runs `call` again while it fails with EINTR, at most kMaxEintrRetries times.
template <typename Call>
auto retry_eintr(Call call) {
  auto result = call();
  // The first call plus up to kMaxEintrRetries retries, so at most 101 calls.
  for (int tries = 0; result == -1 && errno == EINTR && tries < kMaxEintrRetries; ++tries) {
    result = call();
  }
  return result;
}

int mkdir_p(const std::string& path) {
  // Starts at 1 so a leading slash does not create an empty path; each prefix ending before a
  // slash is made in turn, so "/a/b" makes "/a" and then "/a/b", and an existing directory is
  // accepted.
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0775) != 0 && errno != EEXIST) return -1;
  }
  if (mkdir(path.c_str(), 0775) != 0 && errno != EEXIST) return -1;
  return 0;
}

bool create_params_path(const std::string& params_path) {
  if (!util::file_exists(params_path) && mkdir_p(params_path) != 0) return false;

  const std::string link_path = params_path + "/d";
  if (util::file_exists(link_path)) return true;

  // The link is made under a temporary name and renamed into place, so d appears complete or not
  // at all.
  std::string tmp_template = params_path + "/.tmp_XXXXXX";
  if (mkdtemp(&tmp_template[0]) == nullptr) return false;
  const std::string tmp_link = tmp_template + ".link";
  if (symlink(tmp_template.c_str(), tmp_link.c_str()) != 0) return false;
  // Another process may have won the race; its link is as good as ours.
  if (rename(tmp_link.c_str(), link_path.c_str()) != 0 && errno != EEXIST) return false;
  return true;
}

void ensure_params_path(const std::string& params_path) {
  if (!create_params_path(params_path)) {
    throw std::runtime_error(util::string_format("Failed to ensure params path, errno=%d", errno));
  }
}

// Holds flock() on the store's lock file for one scope. A lock that cannot
// be taken is logged and the caller goes on unlocked.
class FileLock {
 public:
  FileLock(std::string fn, int op) : op_(op), fn_(std::move(fn)) {
    fd_ = retry_eintr([&] { return open(fn_.c_str(), O_CREAT | O_RDONLY | O_CLOEXEC, 0664); });
    if (fd_ < 0) {
      LOGE("Failed to open lock file %s, errno=%d", fn_.c_str(), errno);
      return;
    }
    if (retry_eintr([&] { return flock(fd_, op_); }) < 0) {
      LOGE("Failed to lock file %s, errno=%d", fn_.c_str(), errno);
    }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
  int op_;
  std::string fn_;
};

int fsync_dir(const std::string& path) {
  const int fd = retry_eintr([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC, 0755); });
  if (fd < 0) return -1;
  // Syncing the directory makes a rename or unlink in it durable; a close error is reported in
  // preference to the fsync result.
  const int result = fsync(fd);
  const int result_close = close(fd);
  return result_close < 0 ? result_close : result;
}

}  // namespace

bool params_key_is_safe(const std::string& key) {
  return !key.empty() && key != "." && key != ".." && key.find('/') == std::string::npos &&
         key.find('\0') == std::string::npos;
}

Params::Params() : params_path("/data/params") {
  static std::once_flag ensured;
  // The default store is ensured once per process; a store with an explicit path is ensured on
  // every construction.
  std::call_once(ensured, [this] { ensure_params_path(params_path); });
}

Params::Params(const std::string& path) : params_path(path) { ensure_params_path(params_path); }

bool Params::checkKey(const std::string& key) const {
  return params_key_table().count(key) != 0;
}

ParamKeyType Params::getKeyType(const std::string& key) const {
  const auto& table = params_key_table();
  const auto it = table.find(key);
  return static_cast<ParamKeyType>(it == table.end() ? 0 : it->second);
}

int Params::put(const std::string& key, const char* value, size_t value_size) {
  if (!params_key_is_safe(key)) return -1;

  // The temporary file is made in the store directory rather than under d, so readAll never reads
  // it as a key.
  std::string tmp_path = params_path + "/.tmp_value_XXXXXX";
  const int tmp_fd = mkstemp(&tmp_path[0]);
  if (tmp_fd < 0) return -1;

  int result = 0;
  {
    const ssize_t written = retry_eintr([&] { return write(tmp_fd, value, value_size); });
    if (written < 0 || static_cast<size_t>(written) != value_size) {
      // A short write returns -20, apart from the -1 of a failed call.
      result = -20;
    } else if ((result = fsync(tmp_fd)) >= 0) {
      // The lock covers only the rename and the directory sync, not the slower write of the value.
      FileLock lock(params_path + "/.lock", LOCK_EX);
      const std::string path = params_path + "/d/" + key;
      if ((result = rename(tmp_path.c_str(), path.c_str())) >= 0) {
        result = fsync_dir(params_path + "/d");
      }
    }
  }
  close(tmp_fd);
  ::unlink(tmp_path.c_str());
  return result;
}

int Params::remove(const std::string& key) {
  if (!params_key_is_safe(key)) return -1;
  FileLock lock(params_path + "/.lock", LOCK_EX);
  if (::unlink((params_path + "/d/" + key).c_str()) != 0) return -1;
  return fsync_dir(params_path + "/d");
}

std::string Params::get(const std::string& key, bool block) const {
  if (!params_key_is_safe(key)) return {};
  const std::string path = params_path + "/d/" + key;
  if (!block) return util::read_file(path);

  // A signal ends the wait rather than reaching the program's own handler.
  params_do_exit = 0;
  struct sigaction wait_action {};
  wait_action.sa_handler = params_sig_handler;
  sigemptyset(&wait_action.sa_mask);
  struct sigaction prev_int {}, prev_term {};
  sigaction(SIGINT, &wait_action, &prev_int);
  sigaction(SIGTERM, &wait_action, &prev_term);

  std::string value;
  // Polls every 100 ms; an empty file counts as no value, so the wait goes on until a non-empty
  // value is written.
  while (!params_do_exit) {
    value = util::read_file(path);
    if (!value.empty()) break;
    usleep(100 * 1000);
  }

  // The previous handlers are put back whether the wait ended on a value or a signal.
  sigaction(SIGINT, &prev_int, nullptr);
  sigaction(SIGTERM, &prev_term, nullptr);
  return value;
}

std::map<std::string, std::string> Params::readAll() const {
  // The shared lock keeps the scan from interleaving with a put's rename or a remove under the
  // exclusive lock.
  FileLock lock(params_path + "/.lock", LOCK_SH);
  return util::read_files_in_dir(params_path + "/d");
}

void Params::clearAll(ParamKeyType type) {
  FileLock lock(params_path + "/.lock", LOCK_EX);
  // A key is removed when any of its flag bits is in type: clearing CLEAR_ON_IGNITION_ON removes
  // CurrentRoute, CarParams, CarVin and ControlsReady, and ALL removes every key in the table.
  for (const auto& [key, flags] : params_key_table()) {
    if (flags & type) ::unlink((params_path + "/d/" + key).c_str());
  }
  fsync_dir(params_path + "/d");
}
