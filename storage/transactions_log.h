#ifndef TESSEL_STORAGE_TRANSACTIONS_LOG_H
#define TESSEL_STORAGE_TRANSACTIONS_LOG_H

// The append-only text log of a database directory, and a debugging aid
// that prints the process's kernel status line.

#include <string>

class Logger {
 public:
  // `db_dir` is expected to end in "/": the log name is appended directly.
  explicit Logger(const std::string& db_dir);

  // Appends "YYYY-MM-DD HH:MM:SS [pid] message\n" (UTC). Failures to open or
  // write the log are ignored: logging never stops the caller.
  void annotated_log(const std::string& message);
  // Appends "message\n".
  void raw_log(const std::string& message);

  static const std::string& get_logfile_name();

 private:
  void append(const std::string& line);

  std::string logfile_full_name;
};

void show_mem_status();

#endif
