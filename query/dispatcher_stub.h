#ifndef TESSEL_QUERY_DISPATCHER_STUB_H
#define TESSEL_QUERY_DISPATCHER_STUB_H

#include <cstdint>
#include <memory>
#include <string>

#include "query/health_check.h"
#include "query/request_state.h"

class Dispatcher_Client;
class Error_Output;
class Logger;
class Nonsynced_Transaction;
class Parsed_Query;
class Resource_Manager;
class Transaction;

// A failure of the request's context, such as a database that is in use.
class Context_Error {
 public:
  explicit Context_Error(std::string message) : message(std::move(message)) {}
  std::string message;
};

// Opens the database for one request, directly or through the dispatcher,
// and gives it up again when destroyed.
class Dispatcher_Stub : public Watchdog_Callback {
 public:
  Dispatcher_Stub(std::string db_dir, Error_Output* error_output, const std::string& xml_raw,
                  meta_modes meta, int area_level, uint32_t max_allowed_time,
                  uint64_t max_allowed_space, Parsed_Query& global_settings);
  ~Dispatcher_Stub();
  Dispatcher_Stub(const Dispatcher_Stub&) = delete;
  Dispatcher_Stub& operator=(const Dispatcher_Stub&) = delete;

  void ping() const override;

  // Ends the run that succeeded so far: commits a rules run's area writes
  // and gives the database back. Raises File_Error when the commit fails;
  // the database then keeps its old areas. Without it, the destructor
  // commits too, but can only report a failure on the error output.
  void close();

  Resource_Manager& resource_manager() { return *rman_; }
  Transaction& transaction() { return *transaction_; }
  const std::string& get_timestamp() const { return timestamp_; }
  const std::string& get_area_timestamp() const { return area_timestamp_; }

  bool all_meta_empty() const;
  bool all_attic_empty() const;
  bool is_meta_file(const std::string& path) const;
  bool is_attic_file(const std::string& path) const;

 private:
  void open_direct(int area_level, Parsed_Query& global_settings);
  void open_through_dispatcher(const std::string& xml_raw, int area_level,
                               uint32_t max_allowed_time, uint64_t max_allowed_space,
                               Parsed_Query& global_settings);
  void make_resource_manager(int area_level, Parsed_Query& global_settings);
  void release(bool succeeded);

  std::string db_dir_;
  std::string timestamp_;
  std::string area_timestamp_;
  std::string raw_timestamp_;
  Error_Output* error_output_;
  std::unique_ptr<Dispatcher_Client> dispatcher_client_;
  std::unique_ptr<Dispatcher_Client> area_dispatcher_client_;
  std::unique_ptr<Transaction> transaction_;
  std::unique_ptr<Nonsynced_Transaction> area_transaction_;
  std::unique_ptr<Resource_Manager> rman_;
  meta_modes meta_;
  uint32_t client_token_ = 0;
  int uncaught_at_start_;
  bool closed_ = false;
};

// The address sanitizer reserves far more address space than a request
// uses, so a build with it sets no address-space limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_space_limited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_space_limited = false;
#else
constexpr bool address_space_limited = true;
#endif
#else
constexpr bool address_space_limited = true;
#endif

// The address-space limit of a request with this memory limit: twice it
// plus 1 GiB, saturated below the system's value for no limit.
uint64_t address_space_limit(uint64_t max_allowed_space);

// Lowers the process's CPU and address-space limits; never raises them.
void set_limits(uint32_t time, uint64_t space);

// Backslash escapes of a version file line: \n, \t, any other character
// stands for itself, and a trailing backslash is dropped.
std::string de_escape(const std::string& input);

// The part after the last "/" up to its first ".".
std::string basename(const std::string& path);

#endif
