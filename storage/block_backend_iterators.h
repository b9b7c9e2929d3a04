#ifndef TESSEL_STORAGE_BLOCK_BACKEND_ITERATORS_H
#define TESSEL_STORAGE_BLOCK_BACKEND_ITERATORS_H

// Typed readers over the records of a block data file: every record in data
// index order, the records of a sorted list of indexes, or the records of a
// sorted set of half-open index ranges. Each reader holds one block at a
// time and decodes a record only when asked. The block is shared with the
// transaction's block cache and with copies of the reader; it is taken when
// the first block is read, so end markers and readers that find nothing hold
// none.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "storage/block_cache.h"
#include "storage/block_layout.h"
#include "storage/file_blocks.h"
#include "storage/little_endian.h"
#include "storage/types.h"

// The block a reader stands in: shared, and never written once read.
struct Held_Block {
  std::shared_ptr<const Cached_Block> block;
  const unsigned char* ptr = nullptr;

  void hold(std::shared_ptr<const Cached_Block> next) {
    block = std::move(next);
    ptr = block ? block->bytes.ptr : nullptr;
  }
};

// The block a reader stands in and its place there; what a Handle looks at.
struct Block_Cursor {
  explicit Block_Cursor(uint32_t block_size) : block_size(block_size) {}
  // A copy holds the same block but has read nothing itself.
  Block_Cursor(const Block_Cursor& other)
      : buffer(other.buffer), pos(other.pos), block_size(other.block_size) {}
  // A move hands the block over; the source is left without one.
  Block_Cursor(Block_Cursor&& other) noexcept
      : buffer(std::move(other.buffer)),
        read_count(other.read_count),
        pos(other.pos),
        block_size(other.block_size) {
    other.buffer.ptr = nullptr;
  }
  Block_Cursor& operator=(const Block_Cursor&) = delete;

  Held_Block buffer;
  uint32_t read_count = 0;
  uint32_t pos = 0;
  uint32_t block_size;
};

// The record at a reader's position, decoded on first use. Every block is
// read into the same buffer, so the cache key pairs the address with the
// reader's block count.
template <typename Object>
class Handle {
 public:
  explicit Handle(const Block_Cursor& owner) : owner(owner) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  const Object& object() {
    update_ptr();
    if (!decoded)
      decoded.emplace(static_cast<const void*>(raw));
    return *decoded;
  }

  // Moves the cache key to the reader's position without decoding, so that
  // single fields can be read from get_raw().
  void update_ptr() {
    const unsigned char* current = owner.buffer.ptr + owner.pos;
    if (current == raw && owner.read_count == read_count)
      return;
    decoded.reset();
    raw = current;
    read_count = owner.read_count;
  }

  // The stored bytes of the record at the position of the last update_ptr().
  const unsigned char* get_raw() const { return raw; }

 private:
  const Block_Cursor& owner;
  uint32_t read_count = 0;
  const unsigned char* raw = nullptr;
  std::optional<Object> decoded;
};

// State shared by the three readers.
template <typename Index, typename Object>
class Block_Backend_Basic_Iterator : protected Block_Cursor {
 public:
  Block_Backend_Basic_Iterator(uint32_t block_size, const std::string& file_name)
      : Block_Cursor(block_size), file_name(&file_name), handle_(*this) {}
  Block_Backend_Basic_Iterator(const Block_Backend_Basic_Iterator& other)
      : Block_Cursor(other),
        group_start(other.group_start),
        object_end(other.object_end),
        page(other.page),
        file_name(other.file_name),
        handle_(*this) {}
  Block_Backend_Basic_Iterator(Block_Backend_Basic_Iterator&& other) noexcept
      : Block_Cursor(std::move(other)),
        group_start(other.group_start),
        current_index(std::move(other.current_index)),
        object_end(other.object_end),
        page(other.page),
        file_name(other.file_name),
        handle_(*this) {}
  Block_Backend_Basic_Iterator& operator=(const Block_Backend_Basic_Iterator&) = delete;

  const Index& index() const {
    if (!current_index)
      current_index.emplace(static_cast<const void*>(buffer.ptr + group_start + 4));
    return *current_index;
  }
  Handle<Object>& handle() { return handle_; }
  const Object& object() { return handle_.object(); }

  uint32_t get_read_count() const { return read_count; }
  uint32_t get_pos() const { return pos; }

 protected:
  // Reads the block at `walk` and stands at its first group header.
  template <typename File_Blocks_Type, typename Walk>
  void load_block(File_Blocks_Type& file_blocks, const Walk& walk) {
    ++read_count;
    pos = 4;
    page = walk.current_block->pos;
    std::shared_ptr<const Cached_Block> previous = std::move(buffer.block);
    buffer.hold(nullptr);
    buffer.hold(file_blocks.read_shared_block(walk, std::move(previous)));
    if (block_layout::used_bytes(buffer.ptr) > block_size)
      block_layout::damaged(page, *file_name);
  }

  bool at_block_end() const { return pos >= block_layout::used_bytes(buffer.ptr); }

  // Reads the blocks after `walk` until `found_group` stands on a group;
  // becomes the end when the walk ends first.
  template <typename File_Blocks_Type, typename Walk, typename Search>
  void load_following_blocks(File_Blocks_Type& file_blocks, Walk& walk, const Walk& end,
                             Search found_group) {
    while (true) {
      ++walk;
      if (walk.current_block == end.current_block) {
        pos = 0;
        return;
      }
      load_block(file_blocks, walk);
      if (found_group())
        return;
    }
  }

  // Checks the group header at pos and decodes its index; pos stays.
  uint32_t open_group() {
    group_start = pos;
    const uint32_t objects = block_layout::first_object<Index>(
        buffer.ptr, pos, block_layout::used_bytes(buffer.ptr), page, *file_name);
    current_index.emplace(static_cast<const void*>(buffer.ptr + pos + 4));
    return objects;
  }

  // Stands on the record at `objects`, the first of the open group.
  void enter_objects(uint32_t objects) {
    pos = objects;
    check_object();
  }

  // The end of the open group, after a skipped or used-up group.
  void skip_group() {
    current_index.reset();
    pos = block_layout::group_end(buffer.ptr, group_start);
  }

  // Steps to the next record of the group; false when the group is used up
  // (pos then stands at the next group header).
  bool next_object() {
    pos = object_end;
    if (pos < block_layout::group_end(buffer.ptr, group_start)) {
      check_object();
      return true;
    }
    current_index.reset();
    return false;
  }

  const std::string& data_file_name() const { return *file_name; }

  // Offset of the current group's header.
  uint32_t group_start = 0;
  // Decoded when a group is opened; a copy decodes it again on demand.
  mutable std::optional<Index> current_index;

 private:
  void check_object() {
    object_end = block_layout::object_end<Object>(
        buffer.ptr, pos, block_layout::group_end(buffer.ptr, group_start), page, *file_name);
  }

  // Offset just past the current record, checked against its group.
  uint32_t object_end = 0;
  // First page of the block in the buffer, for errors.
  uint32_t page = 0;
  const std::string* file_name;
  Handle<Object> handle_;
};

// Every record of the file in data index order.
template <typename Index, typename Object, typename Iterator>
class Block_Backend_Flat_Iterator : public Block_Backend_Basic_Iterator<Index, Object> {
  using Base = Block_Backend_Basic_Iterator<Index, Object>;

 public:
  using File_Blocks_Type = File_Blocks<Index, Iterator, Default_Range_Iterator<Index>>;
  using Walk = File_Blocks_Basic_Iterator<Index>;

  Block_Backend_Flat_Iterator(File_Blocks_Type& file_blocks, uint32_t block_size, bool is_end)
      : Base(block_size, file_blocks.get_data_file_name()),
        file_blocks(file_blocks),
        file_it(file_blocks.flat_walk_begin()),
        file_end(file_blocks.flat_walk_end()) {
    if (is_end) {
      file_it = file_end;
      return;
    }
    if (file_it.current_block == file_end.current_block)
      return;
    this->load_block(file_blocks, file_it);
    if (!search_next_index())
      this->load_following_blocks(file_blocks, file_it, file_end,
                                  [this] { return search_next_index(); });
  }
  Block_Backend_Flat_Iterator(const Block_Backend_Flat_Iterator&) = default;
  Block_Backend_Flat_Iterator(Block_Backend_Flat_Iterator&&) = default;
  Block_Backend_Flat_Iterator& operator=(const Block_Backend_Flat_Iterator&) = delete;

  Block_Backend_Flat_Iterator& operator++() {
    if (this->next_object() || search_next_index())
      return *this;
    this->load_following_blocks(file_blocks, file_it, file_end,
                                [this] { return search_next_index(); });
    return *this;
  }

  bool operator==(const Block_Backend_Flat_Iterator& rhs) const {
    return this->pos == rhs.pos && file_it.current_block == rhs.file_it.current_block;
  }
  bool operator!=(const Block_Backend_Flat_Iterator& rhs) const { return !(*this == rhs); }

  // Opens the group at pos and checks its index against the block's entry:
  // from the entry's own index up to below the next entry's.
  bool search_next_index() {
    if (this->at_block_end())
      return false;
    const uint32_t objects = this->open_group();
    const Index& found = *this->current_index;
    const auto& entry = *file_it.current_block;
    if (!(found == entry.index)) {
      bool in_range = !(found < entry.index);
      auto next = std::next(file_it.current_block);
      if (in_range && next != file_it.list_end)
        in_range = found < next->index;
      if (!in_range)
        throw File_Error(entry.pos, this->data_file_name(), origin::backend_out_of_range);
    }
    this->enter_objects(objects);
    return true;
  }

 private:
  File_Blocks_Type& file_blocks;
  Walk file_it;
  Walk file_end;
};

// The records of an ascending list of indexes; absent indexes yield nothing.
template <typename Index, typename Object, typename Iterator>
class Block_Backend_Discrete_Iterator : public Block_Backend_Basic_Iterator<Index, Object> {
  using Base = Block_Backend_Basic_Iterator<Index, Object>;

 public:
  using File_Blocks_Type = File_Blocks<Index, Iterator, Default_Range_Iterator<Index>>;
  using Walk = File_Blocks_Discrete_Iterator<Index, Iterator>;

  Block_Backend_Discrete_Iterator(File_Blocks_Type& file_blocks, Iterator first, Iterator last,
                                  uint32_t block_size)
      : Base(block_size, file_blocks.get_data_file_name()),
        file_blocks(file_blocks),
        file_it(file_blocks.discrete_walk_begin(first, last)),
        file_end(file_blocks.discrete_walk_end()),
        request_it(first),
        request_end(last) {
    if (read_block())
      return;
    while (true) {
      if (search_next_index())
        return;
      ++file_it;
      if (read_block())
        return;
    }
  }
  // The end marker; reads nothing.
  Block_Backend_Discrete_Iterator(const File_Blocks_Type& file_blocks, uint32_t block_size)
      : Base(block_size, file_blocks.get_data_file_name()),
        file_blocks(const_cast<File_Blocks_Type&>(file_blocks)),
        file_it(file_blocks.discrete_walk_end()),
        file_end(file_blocks.discrete_walk_end()) {}
  Block_Backend_Discrete_Iterator(const Block_Backend_Discrete_Iterator&) = default;
  Block_Backend_Discrete_Iterator(Block_Backend_Discrete_Iterator&&) = default;
  Block_Backend_Discrete_Iterator& operator=(const Block_Backend_Discrete_Iterator&) = delete;

  Block_Backend_Discrete_Iterator& operator++() {
    if (this->next_object())
      return *this;
    while (true) {
      if (search_next_index())
        return *this;
      ++file_it;
      if (read_block())
        return *this;
    }
  }

  bool operator==(const Block_Backend_Discrete_Iterator& rhs) const {
    return this->pos == rhs.pos && file_it == rhs.file_it;
  }
  bool operator!=(const Block_Backend_Discrete_Iterator& rhs) const { return !(*this == rhs); }

  // Loads the next block the walk offers, passing over empty positions;
  // true when the walk has ended.
  bool read_block() {
    while (true) {
      if (file_it == file_end) {
        this->pos = 0;
        return true;
      }
      if (file_it.block_type() != Walk::EMPTY)
        break;
      ++file_it;
    }
    this->load_block(file_blocks, file_it);
    return false;
  }

  // Finds the next requested group in the block from pos on; true when one
  // was found or the request is used up (the iterator is then the end).
  bool search_next_index() {
    while (!this->at_block_end()) {
      const uint32_t objects = this->open_group();
      const Index& found = *this->current_index;
      while (request_it != request_end && *request_it < found)
        ++request_it;
      if (request_it == request_end) {
        turn_into_end();
        return true;
      }
      if (*request_it == found) {
        this->enter_objects(objects);
        return true;
      }
      this->skip_group();
    }
    return false;
  }

 private:
  void turn_into_end() {
    this->pos = 0;
    file_it = file_end;
  }

  File_Blocks_Type& file_blocks;
  Walk file_it;
  Walk file_end;
  Iterator request_it{};
  Iterator request_end{};
};

// The records whose index lies in at least one of a sorted set of half-open
// ranges.
template <typename Index, typename Object, typename Iterator>
class Block_Backend_Range_Iterator : public Block_Backend_Basic_Iterator<Index, Object> {
  using Base = Block_Backend_Basic_Iterator<Index, Object>;

 public:
  using File_Blocks_Type = File_Blocks<Index, Iterator, Default_Range_Iterator<Index>>;
  using Ranges = Default_Range_Iterator<Index>;
  using Walk = File_Blocks_Range_Iterator<Index, Ranges>;

  Block_Backend_Range_Iterator(File_Blocks_Type& file_blocks, Ranges first, Ranges last,
                               uint32_t block_size)
      : Block_Backend_Range_Iterator(file_blocks, first, last, block_size, nullptr) {}
  // Resumes a paused reading: groups below `resume_index` are not taken.
  Block_Backend_Range_Iterator(File_Blocks_Type& file_blocks, Ranges first, Ranges last,
                               uint32_t block_size, const Index& resume_index)
      : Block_Backend_Range_Iterator(file_blocks, first, last, block_size, &resume_index) {}
  // The end marker; reads nothing.
  Block_Backend_Range_Iterator(const File_Blocks_Type& file_blocks, uint32_t block_size)
      : Base(block_size, file_blocks.get_data_file_name()),
        file_blocks(const_cast<File_Blocks_Type&>(file_blocks)),
        file_it(file_blocks.range_walk_end()),
        file_end(file_blocks.range_walk_end()) {}
  Block_Backend_Range_Iterator(const Block_Backend_Range_Iterator&) = default;
  Block_Backend_Range_Iterator(Block_Backend_Range_Iterator&&) = default;
  Block_Backend_Range_Iterator& operator=(const Block_Backend_Range_Iterator&) = delete;

  Block_Backend_Range_Iterator& operator++() {
    if (this->next_object() || search_next_index())
      return *this;
    this->load_following_blocks(file_blocks, file_it, file_end,
                                [this] { return search_next_index(); });
    return *this;
  }

  bool operator==(const Block_Backend_Range_Iterator& rhs) const {
    return this->pos == rhs.pos && file_it.current_block == rhs.file_it.current_block;
  }
  bool operator!=(const Block_Backend_Range_Iterator& rhs) const { return !(*this == rhs); }

  bool search_next_index() { return search_next_index(nullptr); }
  bool search_next_index(const Index& resume_index) { return search_next_index(&resume_index); }

 private:
  Block_Backend_Range_Iterator(File_Blocks_Type& file_blocks, Ranges first, Ranges last,
                               uint32_t block_size, const Index* resume_index)
      : Base(block_size, file_blocks.get_data_file_name()),
        file_blocks(file_blocks),
        file_it(file_blocks.range_walk_begin(first, last)),
        file_end(file_blocks.range_walk_end()),
        request_it(first),
        request_end(last) {
    if (resume_index) {
      while (request_it != request_end && !(*resume_index < request_it->second))
        ++request_it;
    }
    if (file_it.current_block == file_end.current_block) {
      this->pos = 0;
      return;
    }
    this->load_block(file_blocks, file_it);
    if (!search_next_index(resume_index))
      this->load_following_blocks(file_blocks, file_it, file_end,
                                  [&] { return search_next_index(resume_index); });
  }

  bool search_next_index(const Index* resume_index) {
    while (!this->at_block_end()) {
      const uint32_t objects = this->open_group();
      const Index& found = *this->current_index;
      while (request_it != request_end && !(found < request_it->second))
        ++request_it;
      if (request_it == request_end) {
        this->pos = 0;
        file_it = file_end;
        return true;
      }
      if (!(found < request_it->first) && !(resume_index && found < *resume_index)) {
        this->enter_objects(objects);
        return true;
      }
      this->skip_group();
    }
    return false;
  }

  File_Blocks_Type& file_blocks;
  Walk file_it;
  Walk file_end;
  Ranges request_it{};
  Ranges request_end{};
};

#endif
