#pragma once

namespace gnssd {

class ByteStream;

// Common base of the decoder classes: each keeps the stream it was read
// from, its parent and the root object of the decode (all non-owning).
class DecodedStruct {
 public:
  DecodedStruct(ByteStream* io, DecodedStruct* parent, DecodedStruct* root)
      : io_(io), parent_(parent), root_(root ? root : this) {}
  virtual ~DecodedStruct() = default;
  DecodedStruct(const DecodedStruct&) = delete;
  DecodedStruct& operator=(const DecodedStruct&) = delete;

  ByteStream* _io() const { return io_; }
  DecodedStruct* _parent() const { return parent_; }
  DecodedStruct* _root() const { return root_; }

 private:
  ByteStream* io_;
  DecodedStruct* parent_;
  DecodedStruct* root_;
};

}  // namespace gnssd
