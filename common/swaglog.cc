#include "common/swaglog.h"

#include <zmq.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

inline namespace swaglog_current {

const bool LOG_TIMESTAMPS = std::getenv("LOG_TIMESTAMPS") != nullptr;

namespace {

SwaglogState s;

// vsnprintf into a string; false when formatting fails or gives no text.
bool format_text(std::string& out, const char* fmt, va_list args) {
  if (fmt == nullptr) return false;
  va_list measure;
  va_copy(measure, args);
  const int len = std::vsnprintf(nullptr, 0, fmt, measure);
  va_end(measure);
  if (len <= 0) return false;
  out.assign(static_cast<size_t>(len) + 1, '\0');
  if (std::vsnprintf(&out[0], out.size(), fmt, args) != len) return false;
  out.resize(static_cast<size_t>(len));
  return true;
}

double wall_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

uint64_t boot_nanos() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

void timestamp_record(int levelnum, const char* filename, int lineno, const char* func,
                      uint32_t frame_id, const char* fmt, va_list args) {
  if (!LOG_TIMESTAMPS) return;
  std::string text;
  if (!format_text(text, fmt, args)) return;
  json_writer::Value::Object stamp;
  stamp["event"] = text;
  stamp["time"] = std::to_string(boot_nanos());
  if (frame_id < NO_FRAME_ID) stamp["frame_id"] = std::to_string(frame_id);
  json_writer::Value::Object msg_j;
  msg_j["timestamp"] = json_writer::Value(std::move(stamp));
  cloudlog_common(levelnum, filename, lineno, func, std::move(text), msg_j);
}

}  // namespace

SwaglogState::~SwaglogState() {
  if (!initialized) return;
  zmq_close(sock);
  zmq_ctx_destroy(zctx);
}

void SwaglogState::initialize() {
  ctx_j.clear();
  print_level = CLOUDLOG_WARNING;
  if (const char* print = std::getenv("LOGPRINT")) {
    if (std::strcmp(print, "debug") == 0) {
      print_level = CLOUDLOG_DEBUG;
    } else if (std::strcmp(print, "info") == 0) {
      print_level = CLOUDLOG_INFO;
    } else if (std::strcmp(print, "warning") == 0) {
      print_level = CLOUDLOG_WARNING;
    }
  }
  if (const char* dongle = std::getenv("DONGLE_ID")) ctx_j["dongle_id"] = dongle;
  if (const char* daemon = std::getenv("MANAGER_DAEMON")) ctx_j["daemon"] = daemon;
  ctx_j["version"] = "2024.04.18";
  ctx_j["dirty"] = std::getenv("CLEAN") == nullptr;
  ctx_j["device"] = "";

  zctx = zmq_ctx_new();
  sock = zmq_socket(zctx, ZMQ_PUSH);
  const int linger_ms = 100;
  zmq_setsockopt(sock, ZMQ_LINGER, &linger_ms, sizeof linger_ms);
  zmq_connect(sock, endpoint);
  initialized = true;
}

void cloudlog_common(int levelnum, const char* filename, int lineno, const char* func,
                     std::string msg_buf, const json_writer::Value::Object& msg_j) {
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.initialized) s.initialize();

  json_writer::Value::Object record;
  record["ctx"] = json_writer::Value(s.ctx_j);
  record["levelnum"] = levelnum;
  record["filename"] = filename ? filename : "";
  record["lineno"] = lineno;
  record["funcname"] = func ? func : "";
  record["created"] = wall_seconds();
  if (!msg_j.empty()) {
    record["msg"] = json_writer::Value(msg_j);
  } else {
    record["msg"] = msg_buf;
  }

  std::string frame(1, static_cast<char>(levelnum & 0xff));
  json_writer::Value(std::move(record)).dump(frame);

  if (levelnum >= s.print_level) {
    std::printf("%s: %s\n", filename ? filename : "", msg_buf.c_str());
  }
  zmq_send(s.sock, frame.data(), frame.size(), ZMQ_DONTWAIT);
}

void cloudlog_e(int levelnum, const char* filename, int lineno, const char* func,
                const char* fmt, ...) {
  std::string text;
  va_list args;
  va_start(args, fmt);
  const bool ok = format_text(text, fmt, args);
  va_end(args);
  if (!ok) return;
  cloudlog_common(levelnum, filename, lineno, func, std::move(text));
}

void cloudlog_te(int levelnum, const char* filename, int lineno, const char* func,
                 const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  timestamp_record(levelnum, filename, lineno, func, NO_FRAME_ID, fmt, args);
  va_end(args);
}

void cloudlog_te(int levelnum, const char* filename, int lineno, const char* func,
                 uint32_t frame_id, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  timestamp_record(levelnum, filename, lineno, func, frame_id, fmt, args);
  va_end(args);
}

}  // namespace swaglog_current
