/*
 * Builds and sends log records. cloudlog_e formats its printf arguments through format_text, which
 * tries the plain formatter and falls back to vsnprintf, then hands the text to cloudlog_common;
 * cloudlog_te wraps it in a timestamp object first. cloudlog_common takes the lock on the one
 * shared state, initializes it on the first record, reuses the cached call-site members when the
 * site repeats, and assembles the level byte and JSON in a reused buffer. Only then is the record
 * echoed from the print level up and sent without waiting.
 */
#include "common/swaglog.h"

#include <zmq.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "common/plain_format.h"

inline namespace swaglog_current {

const bool LOG_TIMESTAMPS = std::getenv("LOG_TIMESTAMPS") != nullptr;

namespace {

// Shared by every thread; its lock orders all writes to the buffers and the socket.
SwaglogState s;

// printf into a string; false when formatting fails or gives no text. Most
// formats are plain; of the others, most texts fit the stack buffer and are
// formatted once.
bool format_text(std::string& out, const char* fmt, va_list args) {
  if (fmt == nullptr) return false;
  va_list plain, again;
  // The plain formatter consumes its copy, which leaves args unread for vsnprintf. `again` stays
  // unread for a second pass when the text outgrows the stack buffer.
  va_copy(plain, args);
  out.clear();
  const bool was_plain = plain_format::append(out, fmt, plain);
  va_end(plain);
  if (was_plain) return !out.empty();
  char buf[512];
  va_copy(again, args);
  const int len = std::vsnprintf(buf, sizeof buf, fmt, args);
  // An empty message or a formatting error yields no record.
  if (len <= 0) {
    va_end(again);
    return false;
  }
  if (static_cast<size_t>(len) < sizeof buf) {
    out.assign(buf, static_cast<size_t>(len));
    va_end(again);
    return true;
  }
  // One byte more for vsnprintf's terminator: a 600-byte text fills 601 bytes and is trimmed back
  // to 600.
  out.assign(static_cast<size_t>(len) + 1, '\0');
  const bool ok = std::vsnprintf(&out[0], out.size(), fmt, again) == len;
  va_end(again);
  out.resize(static_cast<size_t>(len));
  return ok;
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
  // Boot-clock nanoseconds go in as text, because Value holds only int and double numbers, and
  // neither keeps every digit of that count.
  stamp["time"] = std::to_string(boot_nanos());
  // NO_FRAME_ID, the largest uint32_t, marks the overload called without a frame.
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
  // Warning unless LOGPRINT names another known level; any other value leaves it at warning.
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
  ctx_text = json_writer::Value(ctx_j).dump();
  site_text.clear();

  zctx = zmq_ctx_new();
  sock = zmq_socket(zctx, ZMQ_PUSH);
  const int linger_ms = 100;
  // On close, unsent records are dropped after 100 ms, so the destructor does not wait on an
  // absent collector.
  zmq_setsockopt(sock, ZMQ_LINGER, &linger_ms, sizeof linger_ms);
  zmq_connect(sock, endpoint);
  initialized = true;
}

void cloudlog_common(int levelnum, const char* filename, int lineno, const char* func,
                     const std::string& msg_buf, const json_writer::Value::Object& msg_j) {
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.initialized) s.initialize();
  if (filename == nullptr) filename = "";
  if (func == nullptr) func = "";

  // A call site logs the same file, function, level and line each time:
  // the members they make are kept as text for the last site seen (names
  // compared by content, since a caller may reuse one buffer for several).
  if (s.site_text.empty() || s.site_level != levelnum || s.site_line != lineno ||
      s.site_file != filename || s.site_func != func) {
    s.site_file = filename;
    s.site_func = func;
    s.site_level = levelnum;
    s.site_line = lineno;
    std::string& text = s.site_text;
    text.assign(", \"ctx\": ").append(s.ctx_text).append(", \"filename\": ");
    json_writer::dump_string(filename, std::strlen(filename), text);
    text += ", \"funcname\": ";
    json_writer::dump_string(func, std::strlen(func), text);
    text += ", \"levelnum\": ";
    json_writer::dump_int(levelnum, text);
    text += ", \"lineno\": ";
    json_writer::dump_int(lineno, text);
    text += ", \"msg\": ";
    s.site_echo.assign(filename).append(": ");
  }

  // The members in the collector's key order, behind the level byte.
  std::string& frame = s.frame;
  frame.clear();
  // Only the low byte of the level is sent ahead of the JSON.
  frame.push_back(static_cast<char>(levelnum & 0xff));
  frame += "{\"created\": ";
  json_writer::dump_double(wall_seconds(), frame);
  frame += s.site_text;
  if (!msg_j.empty()) {
    json_writer::Value(msg_j).dump(frame);
  } else {
    json_writer::dump_string(msg_buf, frame);
  }
  frame += '}';

  // The echo uses msg_buf even when msg_j is what was sent, so timestamp records print their plain
  // text.
  if (levelnum >= s.print_level) {
    std::string& line = s.echo;
    line.assign(s.site_echo).append(msg_buf.c_str()).append(1, '\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  // With ZMQ_DONTWAIT, a record that cannot be queued at once is dropped instead of blocking the
  // caller while it holds the lock.
  zmq_send(s.sock, frame.data(), frame.size(), ZMQ_DONTWAIT);
}

void cloudlog_e(int levelnum, const char* filename, int lineno, const char* func,
                const char* fmt, ...) {
  // Reused by every record of the thread, so a record allocates nothing.
  thread_local std::string text;
  va_list args;
  va_start(args, fmt);
  const bool ok = format_text(text, fmt, args);
  va_end(args);
  if (!ok) return;
  cloudlog_common(levelnum, filename, lineno, func, text);
}

void cloudlog_te(int levelnum, const char* filename, int lineno, const char* func,
                 const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // timestamp_record returns before formatting when LOG_TIMESTAMPS is unset, so such calls cost
  // little.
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
