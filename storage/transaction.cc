/*
 * Implements Nonsynced_Transaction. Indexes are opened lazily for each file kind and kept in two
 * maps keyed by the kind pointer, and each one is wired to the transaction's block cache. Files
 * staged by name wait in a third map. commit() hands every index and staged file to one
 * File_Set_Replacement and installs it. abort() empties all three maps and the cache, and both
 * paths out of commit() and the destructor call it.
 */
#include "storage/transaction.h"

#include <vector>

#include "storage/commit_record.h"
#include "storage/file_set_replacement.h"
#include "storage/types.h"

Nonsynced_Transaction::Nonsynced_Transaction(bool writeable, bool use_shadow,
                                             const std::string& db_dir,
                                             const std::string& file_name_extension,
                                             Committed_Files commits)
    : writeable(writeable),
      use_shadow(use_shadow),
      file_name_extension(file_name_extension),
      db_dir(db_dir) {
  // The trailing slash lets later code append file names directly. An empty db_dir stays empty, so
  // no recovery runs and no commit record is named.
  if (!this->db_dir.empty() && this->db_dir.back() != '/')
    this->db_dir += '/';
  if (writeable && !this->db_dir.empty()) {
    // A writer killed inside its commit left files of both states: they
    // go back to the state before that commit before anything reads them.
    const commit_record::Folder_Lock lock(this->db_dir, commit_record::Folder_Lock::exclusive);
    // The lock is held only for this step: it is released when this block ends, before any index
    // is opened.
    commit_record::recover(commit_record::name_in(this->db_dir), commits);
  }
}

Nonsynced_Transaction::~Nonsynced_Transaction() { abort(); }

File_Blocks_Index_Base* Nonsynced_Transaction::data_index(const File_Properties* kind) {
  auto found = data_files.find(kind);
  if (found != data_files.end())
    return found->second.get();
  // Each kind's index is built once and the same pointer is returned afterwards. The pointer is
  // owned by data_files until commit() or abort() clears the map.
  std::unique_ptr<File_Blocks_Index_Base> index =
      kind->new_data_index(writeable, use_shadow, db_dir, file_name_extension);
  File_Blocks_Index_Base* result = index.get();
  result->attach_block_cache(&cache);
  data_files.emplace(kind, std::move(index));
  return result;
}

Random_File_Index* Nonsynced_Transaction::random_index(const File_Properties* kind) {
  auto found = map_files.find(kind);
  if (found != map_files.end())
    return found->second.get();
  auto index = std::make_unique<Random_File_Index>(*kind, writeable, use_shadow, db_dir,
                                                   file_name_extension, -1);
  Random_File_Index* result = index.get();
  result->block_cache = &cache;
  map_files.emplace(kind, std::move(index));
  return result;
}

void Nonsynced_Transaction::stage_file(const std::string& file_name, const std::string& content) {
  staged_files[file_name] = content;
}

void Nonsynced_Transaction::check_names_before_writing(
    const std::vector<std::string>& to_be_staged) const {
  std::vector<std::string> names = to_be_staged;
  for (const auto& entry : data_files) {
    const std::vector<std::string> replaced = entry.second->replaced_files();
    names.insert(names.end(), replaced.begin(), replaced.end());
  }
  for (const auto& entry : map_files) {
    if (entry.second->writeable()) {
      names.push_back(entry.second->get_index_file_name());
      names.push_back(entry.second->get_void_block_file_name());
    }
  }
  for (const auto& file : staged_files)
    names.push_back(file.first);
  for (const std::string& name : names)
    File_Set_Replacement::check_names(name);
  // The record must be a regular file if present, with links followed. Its .tmp companion is
  // checked without following links, so a link at that name raises File_Error.
  if (writeable && !db_dir.empty()) {
    const std::string record = commit_record::name_in(db_dir);
    regular_file_present(record);
    regular_file_present(record + ".tmp", false);
  }
}

void Nonsynced_Transaction::commit() {
  try {
    // Without a directory the replacement gets an empty record name.
    File_Set_Replacement replacement(db_dir.empty() ? std::string()
                                                    : commit_record::name_in(db_dir));
    for (auto& entry : data_files)
      entry.second->stage_write_back(replacement);
    for (auto& entry : map_files)
      entry.second->stage_write_back(replacement);
    // The four origins label the File_Error raised by whichever step fails for this file.
    for (const auto& file : staged_files)
      replacement.stage(file.first,
                        std::vector<unsigned char>(file.second.begin(), file.second.end()),
                        {origin::staged_file_open, origin::staged_file_write,
                         origin::staged_file_sync, origin::staged_file_rename});
    replacement.install();
  } catch (...) {
    // Everything is released before the same exception is rethrown.
    abort();
    throw;
  }
  // A successful commit also releases every index, so the next request for a kind rereads its
  // newly installed file.
  abort();
}

void Nonsynced_Transaction::abort() {
  staged_files.clear();
  data_files.clear();
  map_files.clear();
  cache.clear();
}
