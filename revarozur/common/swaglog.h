// Log client of the update screen: JSON records pushed to the device's log
// collector, important ones echoed on standard output.
//
// Like util.h, this edition sits in its own inline namespace so it can share
// a binary with the vehicle services' current client.
#pragma once

#define CLOUDLOG_DEBUG 10
#define CLOUDLOG_INFO 20
#define CLOUDLOG_WARNING 30
#define CLOUDLOG_ERROR 40
#define CLOUDLOG_CRITICAL 50

inline namespace revarozur_edition {

void cloudlog_e(int levelnum, const char* filename, int lineno, const char* func,
                const char* fmt, ...) __attribute__((format(printf, 5, 6)));

// Adds or replaces one member of the context object sent with every record.
void cloudlog_bind(const char* k, const char* v);

}  // inline namespace revarozur_edition

#ifndef cloudlog
#define cloudlog(lvl, fmt, ...) cloudlog_e(lvl, __FILE__, __LINE__, __func__, fmt, ##__VA_ARGS__)
#endif
#ifndef LOGE
#define LOGD(fmt, ...) cloudlog(CLOUDLOG_DEBUG, fmt, ##__VA_ARGS__)
#define LOG(fmt, ...) cloudlog(CLOUDLOG_INFO, fmt, ##__VA_ARGS__)
#define LOGW(fmt, ...) cloudlog(CLOUDLOG_WARNING, fmt, ##__VA_ARGS__)
#define LOGE(fmt, ...) cloudlog(CLOUDLOG_ERROR, fmt, ##__VA_ARGS__)
#endif
