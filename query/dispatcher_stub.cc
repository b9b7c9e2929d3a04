#include "query/dispatcher_stub.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>

#include "query/client_probe.h"
#include "query/area_updater.h"
#include "query/error_output.h"
#include "query/resource_manager.h"
#include "storage/commit_record.h"
#include "storage/dispatcher_client.h"
#include "storage/settings.h"
#include "storage/transaction.h"
#include "storage/transactions_log.h"
#include "storage/types.h"

namespace {

// "yyyy-mm-ddThh:mm:ssZ" with digits in every digit place.
bool is_timestamp_text(const std::string& text) {
  const std::string pattern = "0000-00-00T00:00:00Z";
  if (text.size() != pattern.size())
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (pattern[i] == '0' ? !digit : text[i] != pattern[i])
      return false;
  }
  return true;
}

// The first line of a version file as written, empty when the file cannot
// be read. The line goes into every answer's frame, so anything but a
// timestamp is a damaged file, or an empty line where `may_be_empty`.
std::string first_line(const std::string& path, bool may_be_empty = false) {
  // Anything but a file (a pipe would hold the request for ever) is damage.
  if (!regular_file_present(path))
    return "";
  std::ifstream in(path);
  if (!in)
    return "";
  std::string line;
  std::getline(in, line);
  if (!(may_be_empty && line.empty()) && !is_timestamp_text(de_escape(line)))
    throw File_Error(0, path, "Dispatcher_Stub::version_file_holds_no_timestamp");
  return line;
}

// The date of the areas in `dir`. A rules run writes the data date as the
// area version, so on a copy, which has no data date, that is an empty line.
std::string area_date(const std::string& dir, const std::string& data_date) {
  return de_escape(first_line(dir + area_version_file_name, data_date.empty()));
}

// A version file that cannot be written is skipped.
void write_line(const std::string& path, const std::string& line) {
  std::ofstream out(path, std::ios::trunc);
  out << line << '\n';
}

std::string log_text(const File_Error& e) {
  return e.origin + " " + e.filename + " " + std::to_string(e.error_number) + " " +
         std::strerror(e.error_number);
}

bool names_client(const File_Error& e) {
  return e.origin == "Dispatcher_Client::request_read_and_idx::rate_limited" ||
         e.origin == "Dispatcher_Client::request_read_and_idx::timeout";
}

// The file kinds that a request of `meta` may read.
std::vector<File_Properties*> kinds_read(meta_modes meta) {
  const Osm_Base_Settings& base = osm_base_settings();
  std::vector<File_Properties*> kinds = {
      base.NODES,           base.NODE_TAGS_LOCAL,     base.NODE_TAGS_GLOBAL,
      base.NODE_KEYS,       base.WAYS,                base.WAY_TAGS_LOCAL,
      base.WAY_TAGS_GLOBAL, base.WAY_KEYS,            base.RELATIONS,
      base.RELATION_ROLES,  base.RELATION_TAGS_LOCAL, base.RELATION_TAGS_GLOBAL,
      base.RELATION_KEYS};
  if (meta == keep_meta || meta == keep_attic)
    kinds.insert(kinds.end(), meta_settings().idxs().begin(), meta_settings().idxs().end());
  if (meta == keep_attic)
    kinds.insert(kinds.end(), attic_settings().idxs().begin(), attic_settings().idxs().end());
  return kinds;
}

void load_data_indexes(Transaction& transaction, meta_modes meta) {
  const Osm_Base_Settings& base = osm_base_settings();
  for (File_Properties* kind : kinds_read(meta))
    transaction.data_index(kind);
  for (File_Properties* kind : {base.NODES, base.WAYS, base.RELATIONS})
    transaction.random_index(kind);
}

// A reader refuses a damaged index when it comes to read its entries; a
// rules run reads every index its request may read, map indexes included,
// before it writes anything.
void check_indexes_before_writing(Transaction& transaction, meta_modes meta) {
  for (File_Properties* kind : kinds_read(meta)) {
    transaction.data_index(kind)->read_entries();
    if (kind->get_map_block_size() > 0)
      transaction.random_index(kind);
  }
}

void load_area_indexes(Transaction& transaction) {
  const Area_Settings& areas = area_settings();
  transaction.data_index(areas.AREAS);
  transaction.data_index(areas.AREA_BLOCKS);
  transaction.data_index(areas.AREA_TAGS_LOCAL);
  transaction.data_index(areas.AREA_TAGS_GLOBAL);
}

bool any_index_filled(Transaction& transaction, const std::vector<File_Properties*>& kinds) {
  for (File_Properties* kind : kinds) {
    if (!transaction.data_index(kind)->empty())
      return true;
  }
  return false;
}

}  // namespace

uint64_t address_space_limit(uint64_t max_allowed_space) {
  // The largest value is the system's "unlimited": a huge request limit
  // keeps a backstop one below it.
  constexpr uint64_t largest = static_cast<uint64_t>(RLIM_INFINITY) - 1;
  constexpr uint64_t margin = 1073741824ull;
  if (max_allowed_space > (largest - margin) / 2) return largest;
  return 2 * max_allowed_space + margin;
}

void set_limits(uint32_t time, uint64_t space) {
  const std::pair<int, rlim_t> limits[] = {{RLIMIT_CPU, time}, {RLIMIT_AS, space}};
  for (const auto& [resource, value] : limits) {
    // AddressSanitizer reserves far more address space than any request
    // limit; such builds keep only the CPU limit.
    if (resource == RLIMIT_AS && !address_space_limited)
      continue;
    rlimit current;
    if (getrlimit(resource, &current) != 0)
      continue;
    if (value < current.rlim_cur && value < current.rlim_max) {
      current.rlim_cur = value;
      current.rlim_max = value;
      setrlimit(resource, &current);
    }
  }
}

std::string de_escape(const std::string& input) {
  std::string result;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] != '\\') {
      result += input[i];
      continue;
    }
    if (++i == input.size())
      break;
    if (input[i] == 'n')
      result += '\n';
    else if (input[i] == 't')
      result += '\t';
    else
      result += input[i];
  }
  return result;
}

std::string basename(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.substr(0, name.find('.'));
}

Dispatcher_Stub::Dispatcher_Stub(std::string db_dir, Error_Output* error_output,
                                 const std::string& xml_raw, meta_modes meta, int area_level,
                                 uint32_t max_allowed_time, uint64_t max_allowed_space,
                                 Parsed_Query& global_settings)
    : db_dir_(std::move(db_dir)),
      error_output_(error_output),
      meta_(meta),
      uncaught_at_start_(std::uncaught_exceptions()) {
  if (max_allowed_time > 0) {
    // Twice the request's limits plus a margin; saturated rather than
    // wrapped for limits near the top of their range.
    const uint64_t time = 2ull * max_allowed_time + 60;
    set_limits(static_cast<uint32_t>(std::min<uint64_t>(time, std::numeric_limits<uint32_t>::max())),
               address_space_limit(max_allowed_space));
  }

  if (!db_dir_.empty())
    open_direct(area_level, global_settings);
  else
    open_through_dispatcher(xml_raw, area_level, max_allowed_time, max_allowed_space,
                            global_settings);
}

void Dispatcher_Stub::open_direct(int area_level, Parsed_Query& global_settings) {
  const std::string socket_name = osm_base_settings().shared_name;
  if (file_present(db_dir_ + socket_name))
    throw Context_Error("File " + db_dir_ + socket_name +
                        " present, which indicates a running dispatcher. Delete file if no "
                        "dispatcher is running.");

  transaction_ = std::make_unique<Nonsynced_Transaction>(false, false, db_dir_, "");
  raw_timestamp_ = first_line(db_dir_ + "osm_base_version");
  timestamp_ = de_escape(raw_timestamp_);
  if (area_level == 2) {
    // A writer recovers an unfinished commit before it reads anything, and
    // reads every index before it writes anything: a damaged one ends the
    // run with every file as it was.
    area_transaction_ = std::make_unique<Nonsynced_Transaction>(true, false, db_dir_, "",
                                                                Committed_Files::areas);
    check_indexes_before_writing(*transaction_, meta_);
    load_area_indexes(*area_transaction_);
    area_transaction_->check_names_before_writing({db_dir_ + area_version_file_name});
  } else {
    // A rules run's commit renames the area indexes and the area version
    // one by one: a reader reads all of them between two commits, and none
    // of a commit that a killed writer left unfinished.
    const commit_record::Folder_Lock lock(db_dir_, commit_record::Folder_Lock::shared);
    // Something else than a file under the record's name is no record that
    // a rules run could put back: damage, named as such.
    regular_file_present(commit_record::name_in(db_dir_));
    if (commit_record::present(commit_record::name_in(db_dir_)))
      throw Context_Error("The database in " + db_dir_ +
                          " holds an unfinished commit (" + commit_record::name_in(db_dir_) +
                          "): a rules run on it (--rules) puts it back in order first.");
    if (area_level == 1) {
      area_transaction_ = std::make_unique<Nonsynced_Transaction>(false, false, db_dir_, "");
      load_area_indexes(*area_transaction_);
      area_timestamp_ = area_date(db_dir_, timestamp_);
    }
  }
  if (area_level == 2)
    // The area version file is written only when the run succeeds.
    area_timestamp_ = timestamp_;
  make_resource_manager(area_level, global_settings);
}

void Dispatcher_Stub::open_through_dispatcher(const std::string& xml_raw, int area_level,
                                              uint32_t max_allowed_time,
                                              uint64_t max_allowed_space,
                                              Parsed_Query& global_settings) {
  client_token_ = probe_client_token();
  dispatcher_client_ = std::make_unique<Dispatcher_Client>(osm_base_settings().shared_name);
  const std::string data_dir = dispatcher_client_->get_db_dir();
  Logger logger(data_dir);

  try {
    logger.annotated_log("request_read_and_idx() start");
    dispatcher_client_->request_read_and_idx(max_allowed_time, max_allowed_space, client_token_);
    logger.annotated_log("request_read_and_idx() end");
  } catch (const File_Error& e) {
    logger.annotated_log(log_text(e) + (names_client(e) ? " " + probe_client_identifier() : ""));
    throw;
  }

  transaction_ = std::make_unique<Nonsynced_Transaction>(false, false, data_dir, "");
  load_data_indexes(*transaction_, meta_);
  if (area_level == 2)
    check_indexes_before_writing(*transaction_, meta_);
  raw_timestamp_ = first_line(data_dir + "osm_base_version");
  timestamp_ = de_escape(raw_timestamp_);

  try {
    logger.annotated_log("read_idx_finished() start");
    dispatcher_client_->read_idx_finished();
    logger.annotated_log("read_idx_finished() end");
    logger.annotated_log("\n" + xml_raw);
  } catch (const File_Error& e) {
    logger.annotated_log(log_text(e));
    throw;
  }

  if (area_level == 0) {
    make_resource_manager(area_level, global_settings);
    return;
  }

  area_dispatcher_client_ = std::make_unique<Dispatcher_Client>(area_settings().shared_name);
  const std::string area_dir = area_dispatcher_client_->get_db_dir();
  Logger area_logger(area_dir);

  if (area_level == 1) {
    try {
      area_logger.annotated_log("request_read_and_idx() area start");
      area_dispatcher_client_->request_read_and_idx(max_allowed_time, max_allowed_space,
                                                    client_token_);
      area_logger.annotated_log("request_read_and_idx() area end");
    } catch (const File_Error& e) {
      area_logger.annotated_log(log_text(e) + (names_client(e) ? " " + probe_client_identifier() : ""));
      throw;
    }
    area_transaction_ = std::make_unique<Nonsynced_Transaction>(false, false, area_dir, "");
    area_timestamp_ = area_date(area_dir, timestamp_);
  } else {
    area_logger.annotated_log("write_start() area start");
    area_dispatcher_client_->write_start();
    area_logger.annotated_log("write_start() area end");
    // Only a version file of this run is removed again: a refused name is
    // left as it was.
    bool version_written = false;
    try {
      area_transaction_ = std::make_unique<Nonsynced_Transaction>(true, true, area_dir, "",
                                                                  Committed_Files::areas);
      load_area_indexes(*area_transaction_);
      area_transaction_->check_names_before_writing({});
      // The version is written here and renamed at the commit, not staged:
      // a pipe at either name would hold the run, a link be written through.
      regular_file_present(area_dir + "area_version.shadow", false);
      regular_file_present(area_dir + "area_version");
      version_written = true;
      write_line(area_dir + "area_version.shadow", raw_timestamp_);
      area_timestamp_ = de_escape(raw_timestamp_);
      make_resource_manager(area_level, global_settings);
    } catch (...) {
      // The write right is given back unused: a failed start writes nothing.
      area_transaction_.reset();
      if (version_written)
        std::remove((area_dir + "area_version.shadow").c_str());
      try {
        area_dispatcher_client_->write_rollback();
      } catch (const File_Error& e) {
        area_logger.annotated_log(log_text(e));
      }
      throw;
    }
    return;
  }

  load_area_indexes(*area_transaction_);

  area_logger.annotated_log("read_idx_finished() area start");
  area_dispatcher_client_->read_idx_finished();
  area_logger.annotated_log("read_idx_finished() area end");
  make_resource_manager(area_level, global_settings);
}

void Dispatcher_Stub::make_resource_manager(int area_level, Parsed_Query& global_settings) {
  if (area_level == 0) {
    rman_ = std::make_unique<Resource_Manager>(*transaction_, &global_settings, this,
                                               error_output_);
    return;
  }
  std::unique_ptr<Area_Usage_Listener> updater;
  if (area_level == 2)
    updater = std::make_unique<Area_Updater>(*area_transaction_);
  rman_ = std::make_unique<Resource_Manager>(
      *transaction_, global_settings, area_level == 2 ? error_output_ : nullptr,
      *area_transaction_, this, std::move(updater));
}

void Dispatcher_Stub::ping() const {
  if (dispatcher_client_)
    dispatcher_client_->ping();
  if (area_dispatcher_client_)
    area_dispatcher_client_->ping();
}

Dispatcher_Stub::~Dispatcher_Stub() {
  if (closed_)
    return;
  // A stub released while an error unwinds stands for a failed run, whose
  // area writes must not become visible. A destructor cannot raise the
  // commit's failure: callers that must see it call close() first.
  try {
    release(std::uncaught_exceptions() == uncaught_at_start_);
  } catch (const File_Error& e) {
    if (error_output_)
      error_output_->runtime_error("open64: " + log_text(e));
  }
}

void Dispatcher_Stub::close() {
  closed_ = true;
  release(true);
}

void Dispatcher_Stub::release(bool succeeded) {
  // The first failure of the commit; raised once everything is given back.
  std::unique_ptr<File_Error> failure;
  const bool writes_areas = rman_ && rman_->get_area_updater();
  if (writes_areas && succeeded) {
    // Whatever is still queued is written now, while a failure can still
    // keep the run from being committed.
    Area_Usage_Listener& updater = *rman_->get_area_updater();
    try {
      updater.flush();
    } catch (const File_Error& e) {
      failure = std::make_unique<File_Error>(e);
    }
    succeeded = !updater.failed();
  }
  std::vector<uint64_t> cpu_times;
  if (rman_)
    cpu_times = rman_->cpu_time();

  rman_.reset();
  transaction_.reset();
  if (area_transaction_ && writes_areas) {
    try {
      if (succeeded && !dispatcher_client_)
        // The version names the areas only if it changes with them.
        area_transaction_->stage_file(db_dir_ + area_version_file_name, raw_timestamp_ + "\n");
      if (succeeded)
        area_transaction_->commit();
      else
        area_transaction_->abort();
    } catch (const File_Error& e) {
      succeeded = false;
      if (!failure)
        failure = std::make_unique<File_Error>(e);
    }
  }
  area_transaction_.reset();

  if (dispatcher_client_) {
    Logger logger(dispatcher_client_->get_db_dir());
    std::string line = "read_finished() start " + std::to_string(client_token_) + " " +
                       std::to_string(global_read_counter());
    for (uint64_t time : cpu_times)
      line += " " + std::to_string(time);
    logger.annotated_log(line);
    try {
      dispatcher_client_->read_finished();
      logger.annotated_log("read_finished() end");
    } catch (const File_Error& e) {
      logger.annotated_log(log_text(e));
    }
    dispatcher_client_.reset();
  }

  if (area_dispatcher_client_) {
    const std::string area_dir = area_dispatcher_client_->get_db_dir();
    Logger logger(area_dir);
    try {
      if (!writes_areas) {
        logger.annotated_log("read_finished() area start");
        area_dispatcher_client_->read_finished();
        logger.annotated_log("read_finished() area end");
      } else if (succeeded) {
        logger.annotated_log("write_commit() area start");
        area_dispatcher_client_->write_commit();
        if (std::rename((area_dir + "area_version.shadow").c_str(),
                        (area_dir + "area_version").c_str()) != 0)
          throw File_Error(errno, area_dir + "area_version", "Dispatcher_Stub::rename_area_version");
        logger.annotated_log("write_commit() area end");
      } else {
        logger.annotated_log("write_rollback() area start");
        area_dispatcher_client_->write_rollback();
        std::remove((area_dir + "area_version.shadow").c_str());
        logger.annotated_log("write_rollback() area end");
      }
    } catch (const File_Error& e) {
      logger.annotated_log(log_text(e));
      // Only a commit's failure fails the run: a read or a rollback that
      // cannot be reported leaves the database as it was.
      if (writes_areas && succeeded && !failure)
        failure = std::make_unique<File_Error>(e);
    }
    area_dispatcher_client_.reset();
  }

  if (failure)
    throw *failure;
}

bool Dispatcher_Stub::all_meta_empty() const {
  return !any_index_filled(*transaction_, meta_settings().idxs());
}

bool Dispatcher_Stub::all_attic_empty() const {
  return !any_index_filled(*transaction_, attic_settings().idxs());
}

namespace {

bool trunk_among(const std::string& path, const std::vector<File_Properties*>& kinds) {
  const std::string name = basename(path);
  for (File_Properties* kind : kinds) {
    if (kind->get_file_name_trunk() == name)
      return true;
  }
  return false;
}

}  // namespace

bool Dispatcher_Stub::is_meta_file(const std::string& path) const {
  return trunk_among(path, meta_settings().idxs());
}

bool Dispatcher_Stub::is_attic_file(const std::string& path) const {
  return trunk_among(path, attic_settings().idxs());
}
