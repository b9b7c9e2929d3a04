#ifndef TESSEL_STORAGE_TRANSACTION_H
#define TESSEL_STORAGE_TRANSACTION_H

// One request's access to the indexes of a database directory. Each file
// kind's data index and map index is opened at its first request and shared
// afterwards.
//
// A writeable transaction changes the database only through commit(), which
// replaces every changed index file, and the files staged with it, in one
// all-or-nothing step. Ending it otherwise (abort(), or destruction, for
// instance while an error unwinds) discards the changes: blocks are never
// rewritten in place, so the old indexes still describe a complete database.
// A commit is recoverable: a writer killed inside it leaves a commit record
// (storage/commit_record.h), and the next writeable transaction on the
// directory puts the files back as they were before that commit.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/block_cache.h"
#include "storage/file_blocks_index.h"
#include "storage/random_file_index.h"
#include "storage/settings.h"

class Transaction {
 public:
  virtual ~Transaction() = default;
  virtual File_Blocks_Index_Base* data_index(const File_Properties* kind) = 0;
  virtual Random_File_Index* random_index(const File_Properties* kind) = 0;
  virtual std::string get_db_dir() const = 0;
  // Writes back every writeable index and releases all of them.
  virtual void commit() = 0;
  // Releases every index without writing anything.
  virtual void abort() = 0;
  // The blocks its readers have inflated, kept for the next reader; null
  // when the transaction keeps none.
  virtual Block_Cache* block_cache() { return nullptr; }
};

class Nonsynced_Transaction : public Transaction {
 public:
  // A writeable transaction first recovers an unfinished commit of a
  // writer whose commits put `commits` in place; that failure raises
  // File_Error.
  Nonsynced_Transaction(bool writeable, bool use_shadow, const std::string& db_dir,
                        const std::string& file_name_extension,
                        Committed_Files commits = Committed_Files::every_kind);
  ~Nonsynced_Transaction() override;

  File_Blocks_Index_Base* data_index(const File_Properties* kind) override;
  Random_File_Index* random_index(const File_Properties* kind) override;
  std::string get_db_dir() const override { return db_dir; }

  // On a failure the File_Error is raised after every index has been
  // released; every index file and staged file keeps its old bytes.
  void commit() override;
  // A file replaced by the next commit together with the indexes, such as
  // a version file that must name exactly the committed state.
  void stage_file(const std::string& file_name, const std::string& content);
  // Refuses, with File_Error naming it, anything but a regular file where a
  // commit would replace a file (of the writeable indexes opened so far,
  // the files staged so far, and `to_be_staged`), stage or keep one, or
  // write its record: found before anything is written, a pipe there holds
  // no writer and a link there is written through by none.
  void check_names_before_writing(const std::vector<std::string>& to_be_staged) const;
  void abort() override;
  Block_Cache* block_cache() override { return &cache; }
  // Ends the current use: commit() for a writeable transaction. The next
  // request for a kind re-reads its index file.
  void flush() { commit(); }

 private:
  std::map<const File_Properties*, std::unique_ptr<File_Blocks_Index_Base>> data_files;
  std::map<const File_Properties*, std::unique_ptr<Random_File_Index>> map_files;
  std::map<std::string, std::string> staged_files;
  bool writeable;
  bool use_shadow;
  std::string file_name_extension;
  std::string db_dir;
  // Holds blocks of the indexes above only: emptied whenever they are released.
  Block_Cache cache;
};

#endif
