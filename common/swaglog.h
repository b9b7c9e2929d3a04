#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "common/json_writer.h"

// The log client of the vehicle services: one JSON record per call, echoed to
// standard output from the print level up and pushed, behind one level byte,
// to the log collector. The collector is never waited for.
//
// The update screen links an older client with the same entry names, so this
// one lives in its own inline namespace: callers write the plain names while
// the linked symbols stay apart.
inline namespace swaglog_current {

// Set when LOG_TIMESTAMPS is in the environment at program start.
extern const bool LOG_TIMESTAMPS;

constexpr uint32_t NO_FRAME_ID = 0xFFFFFFFF;

constexpr int CLOUDLOG_DEBUG = 10;
constexpr int CLOUDLOG_INFO = 20;
constexpr int CLOUDLOG_WARNING = 30;
constexpr int CLOUDLOG_ERROR = 40;
constexpr int CLOUDLOG_CRITICAL = 50;

class LogState {
 public:
  bool initialized = false;
  std::mutex lock;
  void* zctx = nullptr;
  void* sock = nullptr;
  int print_level = CLOUDLOG_WARNING;
  const char* endpoint = "ipc:///tmp/logmessage";
};

class SwaglogState : public LogState {
 public:
  SwaglogState() = default;
  ~SwaglogState();
  SwaglogState(const SwaglogState&) = delete;
  SwaglogState& operator=(const SwaglogState&) = delete;

  // Reads the environment, builds the context object and connects the push
  // socket. Called with `lock` held, on the first record.
  void initialize();

  json_writer::Value::Object ctx_j;
  // ctx_j in its JSON form, and buffers reused by every record.
  std::string ctx_text;
  std::string frame;
  std::string echo;
  // The call site of the last record (file, function, level, line) and the
  // record text that follows from it alone: the members from "ctx" up to
  // "msg" and the echo's "file: " prefix.
  std::string site_file;
  std::string site_func;
  int site_level = 0;
  int site_line = 0;
  std::string site_text;
  std::string site_echo;
};

void cloudlog_e(int levelnum, const char* filename, int lineno, const char* func,
                const char* fmt, ...) __attribute__((format(printf, 5, 6)));

// Timestamp records: sent only when LOG_TIMESTAMPS is set.
void cloudlog_te(int levelnum, const char* filename, int lineno, const char* func,
                 const char* fmt, ...) __attribute__((format(printf, 5, 6)));
void cloudlog_te(int levelnum, const char* filename, int lineno, const char* func,
                 uint32_t frame_id, const char* fmt, ...) __attribute__((format(printf, 6, 7)));

// Writes one record: `msg_j` when it has members, else `msg_buf` as text.
void cloudlog_common(int levelnum, const char* filename, int lineno, const char* func,
                     const std::string& msg_buf, const json_writer::Value::Object& msg_j = {});

}  // namespace swaglog_current

#define cloudlog(lvl, ...) cloudlog_e(lvl, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define LOGD(...) cloudlog(CLOUDLOG_DEBUG, __VA_ARGS__)
#define LOG(...) cloudlog(CLOUDLOG_INFO, __VA_ARGS__)
#define LOGW(...) cloudlog(CLOUDLOG_WARNING, __VA_ARGS__)
#define LOGE(...) cloudlog(CLOUDLOG_ERROR, __VA_ARGS__)
