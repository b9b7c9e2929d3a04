#pragma once

// Every message service of the device: its ZeroMQ port, whether it is
// logged, its nominal rate and its logging decimation. Every program that
// links the messaging library carries the same table.

#include <map>
#include <string>
#include <vector>

struct service {
  std::string name;
  int port;
  bool should_log;
  int frequency;   // messages per second, 0 when the service has none
  int decimation;  // -1 for none
};

// Keyed by service name; filled before main and only read afterwards.
extern const std::map<std::string, service> services;

// The same rows in the order the table lists them (ports ascending).
const std::vector<service>& service_rows();
