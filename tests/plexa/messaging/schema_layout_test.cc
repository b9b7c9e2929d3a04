// Checks the wire layout of the message schema against the byte positions
// that the readers of these messages (outside this repository) depend on.
#include <capnp/message.h>
#include <capnp/schema.h>
#include <capnp/serialize.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plexa/messaging/event.capnp.h"

namespace {

// Expected section sizes of one struct: data_words counts its 8-byte words of plain fields, and
// pointers counts its pointer slots.
struct StructSize {
  const char* name;
  capnp::StructSchema schema;
  unsigned data_words;
  unsigned pointers;
};

TEST(SchemaLayout, StructSizes) {
  const std::vector<StructSize> cases = {
      {"Event", capnp::Schema::from<plexa::Event>(), 2, 1},
      {"GpsLocationData", capnp::Schema::from<plexa::GpsLocationData>(), 8, 1},
      {"UbloxGnss", capnp::Schema::from<plexa::UbloxGnss>(), 1, 1},
      {"MeasurementReport", capnp::Schema::from<plexa::MeasurementReport>(), 2, 2},
      {"ReceiverStatus", capnp::Schema::from<plexa::ReceiverStatus>(), 1, 0},
      {"Measurement", capnp::Schema::from<plexa::Measurement>(), 5, 1},
      {"TrackingStatus", capnp::Schema::from<plexa::TrackingStatus>(), 1, 0},
      {"HwStatus", capnp::Schema::from<plexa::HwStatus>(), 2, 0},
      {"HwStatus2", capnp::Schema::from<plexa::HwStatus2>(), 2, 0},
      {"SatReport", capnp::Schema::from<plexa::SatReport>(), 1, 1},
      {"SatInfo", capnp::Schema::from<plexa::SatInfo>(), 1, 0},
      {"Ephemeris", capnp::Schema::from<plexa::Ephemeris>(), 34, 2},
      {"GlonassEphemeris", capnp::Schema::from<plexa::GlonassEphemeris>(), 18, 0},
      {"ProcLog", capnp::Schema::from<plexa::ProcLog>(), 0, 3},
      {"ProcLog.CPUTimes", capnp::Schema::from<plexa::ProcLog::CPUTimes>(), 5, 0},
      {"ProcLog.Mem", capnp::Schema::from<plexa::ProcLog::Mem>(), 8, 0},
      {"ProcLog.Process", capnp::Schema::from<plexa::ProcLog::Process>(), 9, 3},
      {"Clocks", capnp::Schema::from<plexa::Clocks>(), 5, 0},
  };
  // The pointer section follows the data words directly, so a change in data_words moves every
  // pointer of that struct as well as its own fields.
  for (const auto& c : cases) {
    auto node = c.schema.getProto().getStruct();
    EXPECT_EQ(node.getDataWordCount(), c.data_words) << c.name;
    EXPECT_EQ(node.getPointerCount(), c.pointers) << c.name;
  }
}

// Where a field lives: a byte offset in the data section (bit for booleans)
// or a pointer index.
struct FieldPlace {
  const char* field;
  enum Kind { kByte, kBit, kPointer } kind;
  unsigned place;  // byte offset, bit offset, or pointer index
};

// Gives the width of a slot's type in bits. Cap'n Proto counts a data field's offset in units of
// the field's own width, so this width turns that offset into bytes. Every type not listed,
// including pointers and void, gives 0.
unsigned bits_of(capnp::schema::Type::Which which) {
  using W = capnp::schema::Type;
  switch (which) {
    case W::BOOL: return 1;
    case W::INT8: case W::UINT8: return 8;
    case W::INT16: case W::UINT16: case W::ENUM: return 16;
    case W::INT32: case W::UINT32: case W::FLOAT32: return 32;
    case W::INT64: case W::UINT64: case W::FLOAT64: return 64;
    default: return 0;  // pointer
  }
}

// For each field, checks that its type width fits the kind and that its slot offset gives the
// expected place. A pointer's offset is its pointer index and a bool's offset is a bit index. A
// wider field's offset times its width over 8 is its byte, so a float32 at slot offset 1 lies at
// byte 4.
void expect_places(const char* struct_name, capnp::StructSchema schema,
                   const std::vector<FieldPlace>& places) {
  for (const auto& p : places) {
    SCOPED_TRACE(std::string(struct_name) + "." + p.field);
    auto field = schema.getFieldByName(p.field);
    auto slot = field.getProto().getSlot();
    unsigned bits = bits_of(slot.getType().which());
    switch (p.kind) {
      case FieldPlace::kPointer:
        EXPECT_EQ(bits, 0u);
        EXPECT_EQ(slot.getOffset(), p.place);
        break;
      case FieldPlace::kBit:
        EXPECT_EQ(bits, 1u);
        EXPECT_EQ(slot.getOffset(), p.place);
        break;
      case FieldPlace::kByte:
        // ASSERT stops a bool or pointer field that was listed as a byte from reaching the byte
        // arithmetic.
        ASSERT_GE(bits, 8u);
        EXPECT_EQ(slot.getOffset() * bits / 8, p.place);
        break;
    }
  }
}

constexpr auto B = FieldPlace::kByte;
constexpr auto P = FieldPlace::kPointer;
constexpr auto BIT = FieldPlace::kBit;

TEST(SchemaLayout, EnvelopeDiscriminantAndValidBit) {
  auto node = capnp::Schema::from<plexa::Event>().getProto().getStruct();
  // Event is a union of 125 members. Its tag offset of 4 in 16-bit units is byte 8, just after
  // logMonoTime's eight bytes. valid is bit 80, which is bit 0 of byte 10. ubloxRaw, procLog and
  // clocks are union members, so all three share pointer 0.
  EXPECT_EQ(node.getDiscriminantCount(), 125u);
  EXPECT_EQ(node.getDiscriminantOffset() * 2, 8u);  // in 16-bit units
  expect_places("Event", capnp::Schema::from<plexa::Event>(),
                {{"logMonoTime", B, 0}, {"valid", BIT, 80}, {"ubloxRaw", P, 0},
                 {"procLog", P, 0}, {"clocks", P, 0}});
}

TEST(SchemaLayout, EnvelopeDiscriminants) {
  struct Member { const char* name; unsigned discriminant; };
  // The tags run from 0 to 124, and with 125 members every value in between is taken by some
  // member.
  const std::vector<Member> members = {
      {"initData", 0},          {"gpsNMEA", 2},        {"procLog", 32},
      {"ubloxGnss", 33},        {"clocks", 34},        {"ubloxRaw", 38},
      {"gpsLocationExternal", 47}, {"modelV2", 73},    {"qRoadEncodeIdx", 88},
      {"customReservedRawData2", 124}};
  auto schema = capnp::Schema::from<plexa::Event>();
  for (const auto& m : members) {
    auto field = schema.getFieldByName(m.name);
    EXPECT_EQ(field.getProto().getDiscriminantValue(), m.discriminant) << m.name;
  }
  // The generated enum names split each capital, so gpsNMEA becomes GPS_N_M_E_A, and the names
  // carry the same numbers as the tags.
  EXPECT_EQ(static_cast<unsigned>(plexa::Event::GPS_N_M_E_A), 2u);
  EXPECT_EQ(static_cast<unsigned>(plexa::Event::CUSTOM_RESERVED_RAW_DATA2), 124u);
}

TEST(SchemaLayout, EnvelopeBytesOfABuiltMessage) {
  capnp::MallocMessageBuilder message;
  auto event = message.initRoot<plexa::Event>();
  event.setLogMonoTime(0x0102030405060708ULL);
  event.setValid(true);
  event.initClocks();
  auto words = capnp::messageToFlatArray(message);
  auto bytes = words.asBytes();
  // Segment table (8 bytes), root pointer (8 bytes), then the data section.
  const unsigned char* data = bytes.begin() + 16;
  // logMonoTime is little-endian, so its lowest byte 0x08 comes first and 0x01 last; bytes 8 and 9
  // hold the tag 34, the clocks member that initClocks selected.
  EXPECT_EQ(data[0], 0x08);
  EXPECT_EQ(data[7], 0x01);
  EXPECT_EQ(data[8] | (data[9] << 8), 34);
  EXPECT_EQ(data[10] & 1, 0) << "valid is stored inverted";
  // After valid is set false and the message is flattened again, the bit must read 1, which is the
  // other half of the inverted storage.
  event.setValid(false);
  words = capnp::messageToFlatArray(message);
  EXPECT_EQ(words.asBytes().begin()[16 + 10] & 1, 1);
}

// The offsets do not follow the order of the names. flags at 0, source at 2 and speed at 4 share
// the first word ahead of latitude at 8, so each field is pinned on its own.
TEST(SchemaLayout, GpsLocationData) {
  expect_places("GpsLocationData", capnp::Schema::from<plexa::GpsLocationData>(),
                {{"flags", B, 0}, {"latitude", B, 8}, {"longitude", B, 16},
                 {"altitude", B, 24}, {"speed", B, 4}, {"bearingDeg", B, 32},
                 {"accuracy", B, 36}, {"unixTimestampMillis", B, 40}, {"source", B, 2},
                 {"vNED", P, 0}, {"verticalAccuracy", B, 48},
                 {"bearingAccuracyDeg", B, 52}, {"speedAccuracy", B, 56}});
  // Enumerants are pinned by number, since only the number is stored in a message.
  EXPECT_EQ(static_cast<int>(plexa::SensorSource::UBLOX), 6);
  EXPECT_EQ(static_cast<int>(plexa::SensorSource::I_O_S), 1);
}

TEST(SchemaLayout, ReceiverFrames) {
  auto gnss = capnp::Schema::from<plexa::UbloxGnss>();
  // UbloxGnss keeps its union tag at offset 0, its first 16 bits, and its satReport and
  // glonassEphemeris members carry tags 6 and 5.
  EXPECT_EQ(gnss.getProto().getStruct().getDiscriminantOffset(), 0u);
  EXPECT_EQ(static_cast<int>(plexa::UbloxGnss::SAT_REPORT), 6);
  EXPECT_EQ(static_cast<int>(plexa::UbloxGnss::GLONASS_EPHEMERIS), 5);
  // In MeasurementReport, the data fields run from rcvTow at 0 to numMeas at 12, and
  // receiverStatus and measurements take pointers 0 and 1.
  expect_places("MeasurementReport", capnp::Schema::from<plexa::MeasurementReport>(),
                {{"rcvTow", B, 0}, {"gpsWeek", B, 8}, {"leapSeconds", B, 10},
                 {"receiverStatus", P, 0}, {"numMeas", B, 12}, {"measurements", P, 1}});
  expect_places("ReceiverStatus", capnp::Schema::from<plexa::ReceiverStatus>(),
                {{"leapSecValid", BIT, 0}, {"clkReset", BIT, 1}});
  // Measurement packs svId, gnssId, glonassFrequencyIndex, cno and doppler into bytes 0 to 7 ahead
  // of pseudorange at 8; sigId at 26 sits between locktime at 24 and pseudorangeStdev at 28.
  expect_places("Measurement", capnp::Schema::from<plexa::Measurement>(),
                {{"svId", B, 0}, {"trackingStatus", P, 0}, {"pseudorange", B, 8},
                 {"carrierCycles", B, 16}, {"doppler", B, 4}, {"gnssId", B, 1},
                 {"glonassFrequencyIndex", B, 2}, {"locktime", B, 24}, {"cno", B, 3},
                 {"pseudorangeStdev", B, 28}, {"carrierPhaseStdev", B, 32},
                 {"dopplerStdev", B, 36}, {"sigId", B, 26}});
  // The four flags are bits 0 to 3 of TrackingStatus's single data word.
  expect_places("TrackingStatus", capnp::Schema::from<plexa::TrackingStatus>(),
                {{"pseudorangeValid", BIT, 0}, {"carrierPhaseValid", BIT, 1},
                 {"halfCycleValid", BIT, 2}, {"halfCycleSubtracted", BIT, 3}});
  expect_places("HwStatus", capnp::Schema::from<plexa::HwStatus>(),
                {{"noisePerMS", B, 0}, {"agcCnt", B, 2}, {"aStatus", B, 4},
                 {"aPower", B, 6}, {"jamInd", B, 8}, {"flags", B, 9}});
  expect_places("HwStatus2", capnp::Schema::from<plexa::HwStatus2>(),
                {{"ofsI", B, 0}, {"magI", B, 1}, {"ofsQ", B, 2}, {"magQ", B, 3},
                 {"cfgSource", B, 4}, {"lowLevCfg", B, 8}, {"postStatus", B, 12}});
  expect_places("SatReport", capnp::Schema::from<plexa::SatReport>(),
                {{"iTow", B, 0}, {"svs", P, 0}});
  expect_places("SatInfo", capnp::Schema::from<plexa::SatInfo>(),
                {{"svId", B, 0}, {"gnssId", B, 1}, {"flagsBitfield", B, 4}});
}

TEST(SchemaLayout, Ephemeris) {
  // Seven fields at two-byte steps fill bytes 0 to 13, and the 30 doubles then follow from byte
  // 16, each one 8 bytes past the one before.
  std::vector<FieldPlace> places = {{"svId", B, 0},   {"year", B, 2},   {"month", B, 4},
                                    {"day", B, 6},    {"hour", B, 8},   {"minute", B, 10},
                                    {"second", B, 12}};
  const char* doubles[] = {"af0", "af1", "af2", "iode", "crs", "deltaN", "m0", "cuc",
                           "ecc", "cus", "a", "toe", "cic", "omega0", "cis", "i0",
                           "crc", "omega", "omegaDot", "iDot", "codesL2",
                           "gpsWeekDEPRECATED", "l2", "svAcc", "svHealth", "tgd", "iodc",
                           "transmissionTime", "fitInterval", "toc"};
  unsigned offset = 16;
  for (const char* name : doubles) {
    places.push_back({name, B, offset});
    offset += 8;
  }
  // 16 + 30 × 8 = 256, so adding a name to the list or dropping one fails here before any place is
  // checked.
  ASSERT_EQ(offset, 256u);
  // After the doubles come ionoCoeffsValid at bit 2048, the first bit of byte 256, then toeWeek at
  // 258, towCount at 260 and tocWeek at 264. All of them lie within the 34 words, or 272 bytes,
  // that StructSizes pins.
  places.insert(places.end(), {{"ionoCoeffsValid", BIT, 256 * 8}, {"ionoAlpha", P, 0},
                               {"ionoBeta", P, 1}, {"towCount", B, 260},
                               {"toeWeek", B, 258}, {"tocWeek", B, 264}});
  expect_places("Ephemeris", capnp::Schema::from<plexa::Ephemeris>(), places);
}

// Small fields fill gaps between the doubles; for example, p1 at 93 sits between svHealth at 92
// and tkDEPRECATED at 94, and tkSeconds at 136 lies in the last of the 18 words.
TEST(SchemaLayout, GlonassEphemeris) {
  expect_places(
      "GlonassEphemeris", capnp::Schema::from<plexa::GlonassEphemeris>(),
      {{"svId", B, 0},       {"year", B, 2},       {"dayInYear", B, 4},
       {"hour", B, 6},       {"minute", B, 8},     {"second", B, 12},
       {"x", B, 16},         {"xVel", B, 24},      {"xAccel", B, 32},
       {"y", B, 40},         {"yVel", B, 48},      {"yAccel", B, 56},
       {"z", B, 64},         {"zVel", B, 72},      {"zAccel", B, 80},
       {"svType", B, 10},    {"svURA", B, 88},     {"age", B, 11},
       {"svHealth", B, 92},  {"tkDEPRECATED", B, 94}, {"tb", B, 96},
       {"tauN", B, 104},     {"deltaTauN", B, 112}, {"gammaN", B, 120},
       {"p1", B, 93},        {"p2", B, 98},        {"p3", B, 99},
       {"p4", B, 100},       {"freqNumDEPRECATED", B, 128}, {"n4", B, 101},
       {"nt", B, 102},       {"freqNum", B, 132},  {"tkSeconds", B, 136}});
}

TEST(SchemaLayout, ProcLogAndClocks) {
  // ProcLog holds only its three pointers. CPUTimes places user to softirq at 4-byte steps from 8
  // to 32, and Mem places one field per 8-byte word from 0 to 56.
  expect_places("ProcLog", capnp::Schema::from<plexa::ProcLog>(),
                {{"cpuTimes", P, 0}, {"mem", P, 1}, {"procs", P, 2}});
  expect_places("CPUTimes", capnp::Schema::from<plexa::ProcLog::CPUTimes>(),
                {{"cpuNum", B, 0}, {"user", B, 8}, {"nice", B, 12}, {"system", B, 16},
                 {"idle", B, 20}, {"iowait", B, 24}, {"irq", B, 28}, {"softirq", B, 32}});
  expect_places("Mem", capnp::Schema::from<plexa::ProcLog::Mem>(),
                {{"total", B, 0}, {"free", B, 8}, {"available", B, 16}, {"buffers", B, 24},
                 {"cached", B, 32}, {"active", B, 40}, {"inactive", B, 48},
                 {"shared", B, 56}});
  // Process fills nine words, with memRss at 64 in the last one, and keeps name, cmdline and exe
  // as pointers 0 to 2.
  expect_places("Process", capnp::Schema::from<plexa::ProcLog::Process>(),
                {{"pid", B, 0}, {"state", B, 4}, {"ppid", B, 8}, {"cpuUser", B, 12},
                 {"cpuSystem", B, 16}, {"cpuChildrenUser", B, 20},
                 {"cpuChildrenSystem", B, 24}, {"nice", B, 28}, {"priority", B, 32},
                 {"numThreads", B, 40}, {"processor", B, 44}, {"startTime", B, 48},
                 {"memVms", B, 56}, {"memRss", B, 64}, {"name", P, 0}, {"cmdline", P, 1},
                 {"exe", P, 2}});
  // Clocks holds five fields at 8-byte steps from 0 to 32, matching its five data words and no
  // pointers.
  expect_places("Clocks", capnp::Schema::from<plexa::Clocks>(),
                {{"bootTimeNanos", B, 0}, {"monotonicNanos", B, 8},
                 {"monotonicRawNanos", B, 16}, {"wallTimeNanos", B, 24},
                 {"modemUptimeMillis", B, 32}});
}

}  // namespace
