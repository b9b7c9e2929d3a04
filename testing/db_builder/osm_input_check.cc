/*
 * Screens an input file before osmium reads it. It refuses numbers that the library would overflow
 * when scaling or summing, strings it cannot hold, and PBF blob headers without a type, raising
 * Input_Error with the path. For PBF, it walks each blob header and blob, decompresses OSMData
 * blobs, and lets Primitive_Block_Check redo the library's coordinate, timestamp and delta
 * arithmetic with overflow checks. For XML, expat scans coordinate attributes, which must be plain
 * decimals. Truncated or oversized parts end the scan quietly and are left to the library. The
 * file name suffix chooses the format; other suffixes are not checked.
 */
#include "testing/db_builder/osm_input_check.h"

#include <expat.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <protozero/pbf_reader.hpp>

#include "testing/db_builder/osm_file_reader.h"

namespace tessel::db_builder {

namespace {

// Limits of the PBF format itself.
constexpr uint32_t kMaxBlobHeaderSize = 64 * 1024;
// 32 MiB, the largest blob or uncompressed block this check will read.
constexpr uint32_t kMaxBlobSize = 32 * 1024 * 1024;

// Internal exception carrying the reason. check_osm_input turns it into Input_Error.
struct Refusal {
  std::string why;
};

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Both helpers throw Refusal when the signed 64-bit result would overflow, and otherwise return
// it.
int64_t add(int64_t a, int64_t b) {
  int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) throw Refusal{"number out of range"};
  return sum;
}

int64_t multiply(int64_t a, int64_t b) {
  int64_t product;
  if (__builtin_mul_overflow(a, b, &product)) throw Refusal{"number out of range"};
  return product;
}

// The numbers of a primitive block that the library scales or adds up,
// checked the way it computes them.
class Primitive_Block_Check {
 public:
  // The block is read twice. The first pass collects the string table check and the scale and
  // offset fields, which may come after the groups in field order. The second pass checks the
  // groups using those scales.
  explicit Primitive_Block_Check(protozero::data_view block) : block(block) {}

  // Fields of an unexpected wire type are skipped, as the library does;
  // protozero would assert on reading them as the expected type.
  void run() {
    using protozero::pbf_wire_type;
    protozero::pbf_reader message(block);
    while (message.next()) {
      const bool varint = message.wire_type() == pbf_wire_type::varint;
      // Fields that are absent keep the defaults 100, 1000, 0 and 0 declared below.
      if (message.tag() == 1 && message.wire_type() == pbf_wire_type::length_delimited)
        check_string_table(message.get_view());
      else if (message.tag() == 17 && varint)
        granularity = message.get_int32();
      else if (message.tag() == 18 && varint)
        date_factor = message.get_int32();
      else if (message.tag() == 19 && varint)
        lat_offset = message.get_int64();
      else if (message.tag() == 20 && varint)
        lon_offset = message.get_int64();
      else
        message.skip();
    }
    protozero::pbf_reader groups(block);
    while (groups.next(2, pbf_wire_type::length_delimited)) {
      protozero::pbf_reader group = groups.get_message();
      while (group.next()) {
        if (group.wire_type() != pbf_wire_type::length_delimited) {
          group.skip();
          continue;
        }
        switch (group.tag()) {
          case 1: check_node(group.get_message()); break;
          case 2: check_dense_nodes(group.get_message()); break;
          case 3: check_way(group.get_message()); break;
          case 4: check_relation(group.get_message()); break;
          default: group.skip();
        }
      }
    }
  }

 private:
  // Any string table entry containing a zero byte refuses the file.
  static void check_string_table(protozero::data_view table) {
    protozero::pbf_reader strings(table);
    while (strings.next(1, protozero::pbf_wire_type::length_delimited)) {
      const protozero::data_view text = strings.get_view();
      if (std::memchr(text.data(), '\0', text.size()) != nullptr)
        throw Refusal{"string table entry holds a zero byte"};
    }
  }

  // Only overflow matters, so the result is discarded. With granularity 100, a value of 10^17
  // gives 10^19, which exceeds the int64 range and is refused.
  void coordinate(int64_t value, int64_t offset) const { add(multiply(value, granularity), offset); }
  // Checks that value times date_factor fits in int64; the product is discarded.
  void timestamp(int64_t value) const { multiply(value, date_factor); }

  // A delta-coded array: every running sum must fit.
  template <typename Each>
  static void running_sums(protozero::pbf_reader& message, Each each) {
    int64_t sum = 0;
    for (int64_t delta : message.get_packed_sint64()) each(sum = add(sum, delta));
  }

  // Only field 2, the timestamp, is scaled; all other fields are skipped.
  void check_info(protozero::pbf_reader info) const {
    while (info.next()) {
      if (info.tag() == 2 && info.wire_type() == protozero::pbf_wire_type::varint)
        timestamp(info.get_int64());
      else
        info.skip();
    }
  }

  void check_node(protozero::pbf_reader node) const {
    while (node.next()) {
      if (node.wire_type() == protozero::pbf_wire_type::varint && node.tag() == 8)
        coordinate(node.get_sint64(), lat_offset);
      else if (node.wire_type() == protozero::pbf_wire_type::varint && node.tag() == 9)
        coordinate(node.get_sint64(), lon_offset);
      else if (node.wire_type() == protozero::pbf_wire_type::length_delimited && node.tag() == 4)
        check_info(node.get_message());
      else
        node.skip();
    }
  }

  // Field 1 holds ids, of which only the running sums are checked. Fields 8 and 9 hold latitudes
  // and longitudes, scaled like single nodes. Field 5 holds the dense info.
  void check_dense_nodes(protozero::pbf_reader dense) const {
    while (dense.next()) {
      if (dense.wire_type() != protozero::pbf_wire_type::length_delimited) {
        dense.skip();
        continue;
      }
      switch (dense.tag()) {
        case 1: running_sums(dense, [](int64_t) {}); break;
        case 8: running_sums(dense, [this](int64_t v) { coordinate(v, lat_offset); }); break;
        case 9: running_sums(dense, [this](int64_t v) { coordinate(v, lon_offset); }); break;
        case 5: check_dense_info(dense.get_message()); break;
        default: dense.skip();
      }
    }
  }

  // Timestamps in field 2 are summed and scaled, and field 3 is only summed. Fields 4 and 5 are
  // packed sint32 deltas summed in 64 bits.
  void check_dense_info(protozero::pbf_reader info) const {
    while (info.next()) {
      if (info.wire_type() != protozero::pbf_wire_type::length_delimited) {
        info.skip();
        continue;
      }
      switch (info.tag()) {
        case 2: running_sums(info, [this](int64_t v) { timestamp(v); }); break;
        case 3: running_sums(info, [](int64_t) {}); break;
        case 4:
        case 5: {
          int64_t sum = 0;
          for (int32_t delta : info.get_packed_sint32()) sum = add(sum, delta);
          break;
        }
        default: info.skip();
      }
    }
  }

  // Field 8 holds node refs, summed only. Fields 9 and 10 hold latitudes and longitudes stored on
  // the way, checked like node coordinates.
  void check_way(protozero::pbf_reader way) const {
    while (way.next()) {
      if (way.wire_type() != protozero::pbf_wire_type::length_delimited) {
        way.skip();
        continue;
      }
      switch (way.tag()) {
        case 4: check_info(way.get_message()); break;
        case 8: running_sums(way, [](int64_t) {}); break;
        case 9: running_sums(way, [this](int64_t v) { coordinate(v, lat_offset); }); break;
        case 10: running_sums(way, [this](int64_t v) { coordinate(v, lon_offset); }); break;
        default: way.skip();
      }
    }
  }

  // Field 9 holds member ids, of which only the running sums are checked.
  void check_relation(protozero::pbf_reader relation) const {
    while (relation.next()) {
      if (relation.wire_type() != protozero::pbf_wire_type::length_delimited) {
        relation.skip();
        continue;
      }
      switch (relation.tag()) {
        case 4: check_info(relation.get_message()); break;
        case 9: running_sums(relation, [](int64_t) {}); break;
        default: relation.skip();
      }
    }
  }

  protozero::data_view block;
  // Defaults used when a block leaves out its scale and offset fields.
  int64_t granularity = 100;
  int64_t date_factor = 1000;
  int64_t lat_offset = 0;
  int64_t lon_offset = 0;
};

// The block inside a blob, uncompressed into `storage` when needed. Blobs
// the library cannot read are left to it.
bool blob_content(const std::string& blob, std::string& storage, protozero::data_view& content) {
  // Raw data in field 1 is returned as a view into the blob, without copying, as soon as it is
  // seen. Zlib data in field 3 is decompressed into storage using the size in field 2; storage
  // must outlive content. Any other blob returns false.
  protozero::pbf_reader message(blob);
  int32_t raw_size = 0;
  protozero::data_view zlib_data;
  bool has_zlib = false;
  while (message.next()) {
    if (message.tag() == 1 && message.wire_type() == protozero::pbf_wire_type::length_delimited) {
      content = message.get_view();
      return true;
    }
    if (message.tag() == 2 && message.wire_type() == protozero::pbf_wire_type::varint) {
      raw_size = message.get_int32();
    } else if (message.tag() == 3 && message.wire_type() == protozero::pbf_wire_type::length_delimited) {
      zlib_data = message.get_view();
      has_zlib = true;
    } else {
      message.skip();
    }
  }
  // Refuses to decompress without zlib data or with a raw size outside 1 to 32 MiB.
  if (!has_zlib || raw_size <= 0 || uint32_t(raw_size) > kMaxBlobSize) return false;
  storage.resize(size_t(raw_size));
  uLongf length = uLongf(raw_size);
  if (uncompress(reinterpret_cast<Bytef*>(&storage[0]), &length,
                 reinterpret_cast<const Bytef*>(zlib_data.data()), uLong(zlib_data.size())) != Z_OK)
    return false;
  // uncompress sets length to the bytes actually produced, which can be fewer than raw_size.
  content = protozero::data_view(storage.data(), length);
  return true;
}

// Reads blob after blob until the stream ends. Each blob starts with a 4-byte big-endian header
// size, then the header, then the blob. Any short read or oversized length stops the scan without
// refusing.
void check_pbf(std::istream& in) {
  for (;;) {
    unsigned char size_bytes[4];
    if (!in.read(reinterpret_cast<char*>(size_bytes), 4)) return;
    // Bytes 00 00 00 0E give 14.
    const uint32_t header_size = uint32_t(size_bytes[0]) << 24 | uint32_t(size_bytes[1]) << 16 |
                                 uint32_t(size_bytes[2]) << 8 | size_bytes[3];
    if (header_size > kMaxBlobHeaderSize) return;
    std::string header(header_size, '\0');
    if (!in.read(&header[0], header_size)) return;
    std::string type;
    bool has_type = false;
    int32_t data_size = -1;
    protozero::pbf_reader header_message(header);
    while (header_message.next()) {
      if (header_message.tag() == 1 && header_message.wire_type() == protozero::pbf_wire_type::length_delimited) {
        type = header_message.get_string();
        has_type = true;
      }
      else if (header_message.tag() == 3 && header_message.wire_type() == protozero::pbf_wire_type::varint)
        data_size = header_message.get_int32();
      else
        header_message.skip();
    }
    // The library compares the missing type through a null pointer.
    if (!has_type) throw Refusal{"blob header without a type"};
    // A missing data size stays -1 and ends the scan, like one above 32 MiB.
    if (data_size < 0 || uint32_t(data_size) > kMaxBlobSize) return;
    std::string blob(size_t(data_size), '\0');
    if (!in.read(&blob[0], data_size)) return;
    std::string storage;
    protozero::data_view content;
    // Only OSMData blobs are checked, and only when their content can be read.
    if (type == "OSMData" && blob_content(blob, storage, content))
      Primitive_Block_Check(content).run();
  }
}

// XML coordinates: the library accepts an exponent and scales by it without
// looking for overflow; plain decimals are all a map file needs.
bool is_plain_decimal(const char* text) {
  if (*text == '-') ++text;
  bool digits = false;
  while (*text >= '0' && *text <= '9') ++text, digits = true;
  if (*text == '.') {
    ++text;
    while (*text >= '0' && *text <= '9') ++text, digits = true;
  }
  return digits && *text == '\0';
}

// Compares each name-value pair against the coordinate names. Only the first refusal is kept, with
// the value cut to 40 characters.
void XMLCALL check_xml_element(void* data, const XML_Char*, const XML_Char** attributes) {
  auto* refusal = static_cast<std::string*>(data);
  for (const XML_Char** a = attributes; *a; a += 2) {
    static const char* const coordinates[] = {"lat", "lon", "minlat", "minlon", "maxlat", "maxlon"};
    for (const char* name : coordinates) {
      if (std::strcmp(a[0], name) == 0 && !is_plain_decimal(a[1]) && refusal->empty())
        *refusal = std::string("coordinate is not a plain decimal number: ") + name + "=\"" +
                   std::string(a[1]).substr(0, 40) + "\"";
    }
  }
}

// Only coordinates are checked; whether the XML is well formed is left to
// the library, which reports it.
void check_xml(std::istream& in) {
  // The refusal string reaches the handler through the parser's user data.
  XML_Parser parser = XML_ParserCreate(nullptr);
  std::string refusal;
  XML_SetUserData(parser, &refusal);
  XML_SetStartElementHandler(parser, check_xml_element);
  char buffer[65536];
  bool parsing = true;
  // The loop ends on the first refusal, on a parse error or after the last chunk. Parse errors are
  // not reported here.
  while (parsing && refusal.empty()) {
    in.read(buffer, sizeof buffer);
    // A short read marks the last chunk. A 70000-byte file is read as 65536 bytes, then 4464 bytes
    // marked last. A file of exactly 65536 bytes ends with an empty last chunk.
    const bool last = in.gcount() < std::streamsize(sizeof buffer);
    parsing = XML_Parse(parser, buffer, int(in.gcount()), last) == XML_STATUS_OK && !last;
  }
  XML_ParserFree(parser);
  if (!refusal.empty()) throw Refusal{refusal};
}

}  // namespace

// Files ending in ".pbf" are checked as PBF, and ".osm", ".osh" and ".osc" as XML. A compressed
// name such as ".osm.bz2" matches neither and is not checked.
void check_osm_input(const std::string& path) {
  const bool pbf = ends_with(path, ".pbf");
  const bool xml = ends_with(path, ".osm") || ends_with(path, ".osh") || ends_with(path, ".osc");
  if (!pbf && !xml) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;  // the library reports a file it cannot open
  try {
    if (pbf)
      check_pbf(in);
    else
      check_xml(in);
  } catch (const Refusal& refusal) {
    throw Input_Error(path + ": " + refusal.why);
  } catch (const std::exception& error) {
    throw Input_Error(path + ": " + error.what());
  }
}

}  // namespace tessel::db_builder
