#include "storage/transactions_log.h"

#include <ctime>
#include <fstream>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

#include "storage/settings.h"

Logger::Logger(const std::string& db_dir)
    : logfile_full_name(db_dir + basic_settings().logfile_name) {}

const std::string& Logger::get_logfile_name() { return basic_settings().logfile_name; }

void Logger::append(const std::string& line) {
  // One write per line under O_APPEND keeps lines of several processes
  // from interleaving. Opened without waiting: a pipe at the log's name
  // must not hold the request.
  int fd = open(logfile_full_name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC,
                0666);
  if (fd < 0)
    return;
  ssize_t ignored = write(fd, line.data(), line.size());
  (void)ignored;
  close(fd);
}

void Logger::annotated_log(const std::string& message) {
  char stamp[21] = "";
  time_t now = time(nullptr);
  struct tm parts;
  if (gmtime_r(&now, &parts) == nullptr || strftime(stamp, sizeof stamp, "%F %H:%M:%S ", &parts) == 0)
    stamp[0] = '\0';
  append(std::string(stamp) + "[" + std::to_string(getpid()) + "] " + message + "\n");
}

void Logger::raw_log(const std::string& message) { append(message + "\n"); }

void show_mem_status() {
  std::ifstream status("/proc/" + std::to_string(getpid()) + "/stat");
  std::string line;
  while (status.good()) {
    std::getline(status, line);
    std::cerr << line;
    line.clear();
  }
  std::cerr << '\n';
}
