/*
 * Sends log records as JSON to a local log collector over a ZeroMQ push socket and echoes records
 * at or above a print level on standard output. One mutex-guarded LogState holds the context
 * object, the print level and the socket; it is set up by the first bind or log call, not at
 * program start.
 */
#include "revarozur/common/swaglog.h"

#include <zmq.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "revarozur/common/swaglog_record.h"

namespace revarozur {

JsonObject log_context_from_environment() {
  JsonObject ctx;
  if (const char* dongle_id = std::getenv("DONGLE_ID")) ctx["dongle_id"] = dongle_id;
  ctx["version"] = "0.8.10";
  // dirty is true unless CLEAN is set, whatever its value.
  ctx["dirty"] = std::getenv("CLEAN") == nullptr;
  ctx["device"] = "ombrik";
  return ctx;
}

int log_print_level_from_environment() {
  const char* print_level = std::getenv("LOGPRINT");
  // An unset variable, or any value other than debug or info, falls back to warning.
  if (print_level == nullptr) return CLOUDLOG_WARNING;
  if (std::strcmp(print_level, "debug") == 0) return CLOUDLOG_DEBUG;
  if (std::strcmp(print_level, "info") == 0) return CLOUDLOG_INFO;
  return CLOUDLOG_WARNING;
}

std::string log_record_json(const JsonObject& ctx, int levelnum, const char* filename,
                            int lineno, const char* func, const std::string& msg,
                            double created) {
  JsonObject record;
  record["ctx"] = ctx;
  record["levelnum"] = levelnum;
  // Null file and function names become empty texts so the record stays valid JSON.
  record["filename"] = filename ? filename : "";
  record["lineno"] = lineno;
  record["funcname"] = func ? func : "";
  record["created"] = created;
  record["msg"] = msg;
  return JsonValue(std::move(record)).dump();
}

namespace {

struct LogState {
  std::mutex lock;
  bool inited = false;
  JsonObject ctx_j;
  void* zctx = nullptr;
  void* sock = nullptr;
  int print_level = CLOUDLOG_WARNING;

  ~LogState() {
    if (sock) zmq_close(sock);
    if (zctx) zmq_ctx_term(zctx);
  }

  void initialize() {
    ctx_j = log_context_from_environment();
    print_level = log_print_level_from_environment();
    zctx = zmq_ctx_new();
    if (zctx) sock = zmq_socket(zctx, ZMQ_PUSH);
    if (sock) {
      // Lets unsent records wait at most 100 ms when the socket is closed at exit, so shutdown
      // does not hang on an absent collector.
      const int linger = 100;
      zmq_setsockopt(sock, ZMQ_LINGER, &linger, sizeof(linger));
      zmq_connect(sock, "ipc:///tmp/logmessage");
    }
    inited = true;
  }
};

// Static, so its destructor closes the socket and ends the context when the program exits.
LogState log_state;

double wall_clock_seconds() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace
}  // namespace revarozur

inline namespace revarozur_edition {

void cloudlog_bind(const char* k, const char* v) {
  revarozur::LogState& s = revarozur::log_state;
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.inited) s.initialize();
  s.ctx_j[k] = v;
}

void cloudlog_e(int levelnum, const char* filename, int lineno, const char* func,
                const char* fmt, ...) {
  revarozur::LogState& s = revarozur::log_state;
  va_list args;
  va_start(args, fmt);
  char* msg_buf = nullptr;
  const int ret = vasprintf(&msg_buf, fmt, args);
  va_end(args);
  // A message that cannot be formatted is dropped without a record.
  if (ret < 0 || msg_buf == nullptr) return;
  std::unique_ptr<char, decltype(&std::free)> msg(msg_buf, &std::free);

  // The record is composed before the client starts, so a process's first
  // record carries the context as it stands then (empty unless bound).
  const std::string record = revarozur::log_record_json(
      s.ctx_j, levelnum, filename, lineno, func, msg.get(), revarozur::wall_clock_seconds());

  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.inited) s.initialize();
  if (levelnum >= s.print_level) {
    std::printf("%s: %s\n", filename, msg.get());
    std::fflush(stdout);
  }
  if (s.sock) {
    // Each frame starts with one byte holding the level, then the JSON text: level 40 is sent as
    // byte 0x28.
    std::string frame(1, static_cast<char>(levelnum & 0xff));
    frame += record;
    // With ZMQ_DONTWAIT the send returns at once instead of blocking when the message cannot be
    // queued, and the record is lost.
    zmq_send(s.sock, frame.data(), frame.size(), ZMQ_DONTWAIT);
  }
}

}  // inline namespace revarozur_edition
