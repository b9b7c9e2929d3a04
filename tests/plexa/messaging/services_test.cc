// The services table and the choice of backend from the environment.
#include "plexa/messaging/services.h"

#include <capnp/schema.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "plexa/messaging/event.capnp.h"
#include "plexa/messaging/impl_fake.h"
#include "plexa/messaging/impl_shm.h"
#include "plexa/messaging/impl_zmq.h"
#include "plexa/messaging/messaging.h"

namespace {

// Checks each row twice, once by position in service_rows() and once through the services lookup
// by name, against the same five fields, so the ordered rows and the map must agree with this
// table and with each other.
TEST(ServicesTable, AllRowsInOrder) {
  // Ports rise by one from 8001 to 8079, except that 8022 is absent: liveCalibration has 8021 and
  // liveTorqueParameters has 8023.
  const service expected[] = {
      {"gyroscope", 8001, true, 104, 104},
      {"gyroscope2", 8002, true, 100, 100},
      {"accelerometer", 8003, true, 104, 104},
      {"accelerometer2", 8004, true, 100, 100},
      {"magnetometer", 8005, true, 25, 25},
      {"lightSensor", 8006, true, 100, 100},
      {"temperatureSensor", 8007, true, 2, 200},
      {"temperatureSensor2", 8008, true, 2, 200},
      {"gpsNMEA", 8009, true, 9, -1},
      {"deviceState", 8010, true, 2, 1},
      {"can", 8011, true, 100, 1223},
      {"controlsState", 8012, true, 100, 10},
      {"murakStates", 8013, true, 2, 1},
      {"peripheralState", 8014, true, 2, 1},
      {"radarState", 8015, true, 20, 5},
      {"roadEncodeIdx", 8016, false, 20, 1},
      {"liveTracks", 8017, true, 20, -1},
      {"sendcan", 8018, true, 100, 139},
      {"logMessage", 8019, true, 0, -1},
      {"errorLogMessage", 8020, true, 0, 1},
      {"liveCalibration", 8021, true, 4, 4},
      {"liveTorqueParameters", 8023, true, 4, 1},
      {"androidLog", 8024, true, 0, -1},
      {"carState", 8025, true, 100, 10},
      {"carControl", 8026, true, 100, 10},
      {"longitudinalPlan", 8027, true, 20, 5},
      {"procLog", 8028, true, 0, 15},
      {"gpsLocationExternal", 8029, true, 10, 10},
      {"gpsLocation", 8030, true, 1, 1},
      {"ubloxGnss", 8031, true, 10, -1},
      {"qcomGnss", 8032, true, 2, -1},
      {"gnssMeasurements", 8033, true, 10, 10},
      {"clocks", 8034, true, 1, 1},
      {"ubloxRaw", 8035, true, 20, -1},
      {"liveLocationKalman", 8036, true, 20, 5},
      {"liveParameters", 8037, true, 20, 5},
      {"cameraOdometry", 8038, true, 20, 5},
      {"lateralPlan", 8039, true, 20, 5},
      {"thumbnail", 8040, true, 0, 1},
      {"carEvents", 8041, true, 1, 1},
      {"carParams", 8042, true, 0, 1},
      {"roadCameraState", 8043, true, 20, 20},
      {"driverCameraState", 8044, true, 10, 10},
      {"driverEncodeIdx", 8045, true, 10, 1},
      {"driverStateV2", 8046, true, 20, 10},
      {"driverMonitoringState", 8047, true, 10, 5},
      {"wideRoadEncodeIdx", 8048, false, 20, 1},
      {"wideRoadCameraState", 8049, true, 20, 20},
      {"modelV2", 8050, true, 20, 40},
      {"managerState", 8051, true, 2, 1},
      {"uploaderState", 8052, true, 0, 1},
      {"navInstruction", 8053, true, 1, 10},
      {"navRoute", 8054, true, 0, -1},
      {"navThumbnail", 8055, true, 0, -1},
      {"navModel", 8056, true, 2, 4},
      {"mapRenderState", 8057, true, 2, 1},
      {"uiPlan", 8058, true, 20, 40},
      {"qRoadEncodeIdx", 8059, false, 20, -1},
      {"userFlag", 8060, true, 0, 1},
      {"microphone", 8061, true, 10, 10},
      {"uiDebug", 8062, true, 0, 1},
      {"testJoystick", 8063, true, 0, -1},
      {"roadEncodeData", 8064, false, 20, -1},
      {"driverEncodeData", 8065, false, 20, -1},
      {"wideRoadEncodeData", 8066, false, 20, -1},
      {"qRoadEncodeData", 8067, false, 20, -1},
      {"livestreamWideRoadEncodeIdx", 8068, false, 20, -1},
      {"livestreamRoadEncodeIdx", 8069, false, 20, -1},
      {"livestreamDriverEncodeIdx", 8070, false, 20, -1},
      {"livestreamWideRoadEncodeData", 8071, false, 20, -1},
      {"livestreamRoadEncodeData", 8072, false, 20, -1},
      {"livestreamDriverEncodeData", 8073, false, 20, -1},
      {"driverState", 8074, true, 10, 5},
      {"sensorEvents", 8075, true, 100, 100},
      {"liveMapData", 8076, false, 0, -1},
      {"longitudinalPlanExt", 8077, false, 20, 5},
      {"lateralPlanExt", 8078, false, 20, 5},
      {"controlsStateExt", 8079, false, 100, 10},
  };
  // The lookup is keyed by name and must hold as many entries as there are rows, so a repeated
  // name in the rows would make it smaller and fail here.
  ASSERT_EQ(service_rows().size(), std::size(expected));
  ASSERT_EQ(services.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const service& e = expected[i];
    // Labels every failure inside this iteration with the service name.
    SCOPED_TRACE(e.name);
    const service& row = service_rows()[i];
    EXPECT_EQ(row.name, e.name);
    // Asserting the count first ends the test on a missing name, so the at() call below cannot
    // throw.
    ASSERT_EQ(services.count(e.name), 1u);
    const service& by_name = services.at(e.name);
    // The same checks run on the positional row and on the looked-up row.
    for (const service* s : {&row, &by_name}) {
      EXPECT_EQ(s->name, e.name);
      EXPECT_EQ(s->port, e.port);
      EXPECT_EQ(s->should_log, e.should_log);
      EXPECT_EQ(s->frequency, e.frequency);
      EXPECT_EQ(s->decimation, e.decimation);
    }
    // This check runs on the expected table, and the rows above must equal it, so 8022 cannot
    // appear in the real rows either.
    EXPECT_NE(e.port, 8022);
  }
}

// Every service name must be a field of the Event schema; the name is streamed so that a failure
// shows which name has no field.
TEST(ServicesTable, EveryServiceIsAnEnvelopeMember) {
  auto schema = capnp::Schema::from<plexa::Event>();
  for (const auto& [name, row] : services) {
    EXPECT_TRUE(schema.findFieldByName(name) != nullptr) << name;
  }
}

TEST(ServicesTable, UnknownNameIsOutOfRange) {
  EXPECT_EQ(services.count("noSuchService"), 0u);
  // An unknown name behaves as in a standard map: count gives 0 and at() throws std::out_of_range.
  EXPECT_THROW(services.at("noSuchService"), std::out_of_range);
}

// Restores an environment variable at the end of a test.
class EnvGuard {
 public:
  // The value is copied into a string because a later setenv may overwrite the memory that getenv
  // returned.
  explicit EnvGuard(const char* name) : name_(name) {
    const char* v = std::getenv(name);
    had_ = v != nullptr;
    if (had_) value_ = v;
  }
  // Puts back the old value, overwriting whatever the test set, or removes the variable if it did
  // not exist before, so the test leaves the environment as it found it.
  ~EnvGuard() {
    if (had_) {
      setenv(name_, value_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // The variable is switched on by setting it to "1" and switched off by removing it.
  void set(bool on) {
    if (on) {
      setenv(name_, "1", 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Not owned: the string passed to the constructor must outlive the guard.
  const char* name_;
  bool had_;
  std::string value_;
};

// Covers all four combinations of the two variables. ZMQ picks the backend of the context, pub
// socket and sub socket. PLEXA_FAKE wraps that backend's sub socket in FakeSubSocket and replaces
// the poller with FakePoller, while the context and pub socket stay the backend's own.
TEST(BackendChoice, FakeTimesZmq) {
  struct Case {
    bool fake, zmq;
    const std::type_info& context;
    const std::type_info& sub;
    const std::type_info& pub;
    const std::type_info& poller;
  };
  const Case cases[] = {
      {false, false, typeid(SHMQContext), typeid(SHMQSubSocket), typeid(SHMQPubSocket),
       typeid(SHMQPoller)},
      {false, true, typeid(ZMQContext), typeid(ZMQSubSocket), typeid(ZMQPubSocket),
       typeid(ZMQPoller)},
      {true, false, typeid(SHMQContext), typeid(FakeSubSocket<SHMQSubSocket>),
       typeid(SHMQPubSocket), typeid(FakePoller)},
      {true, true, typeid(ZMQContext), typeid(FakeSubSocket<ZMQSubSocket>),
       typeid(ZMQPubSocket), typeid(FakePoller)},
  };
  // VORANT_PREFIX is removed because, as the next test shows, messaging_use_zmq aborts when it is
  // set together with ZMQ.
  EnvGuard fake("PLEXA_FAKE"), zmq("ZMQ"), prefix("VORANT_PREFIX");
  unsetenv("VORANT_PREFIX");
  for (const Case& c : cases) {
    // A "-" in the trace means the variable is unset.
    SCOPED_TRACE(std::string("PLEXA_FAKE=") + (c.fake ? "1" : "-") + " ZMQ=" + (c.zmq ? "1" : "-"));
    fake.set(c.fake);
    zmq.set(c.zmq);
    EXPECT_EQ(messaging_use_fake(), c.fake);
    EXPECT_EQ(messaging_use_zmq(), c.zmq);
    // The factories are called with no arguments on every iteration, so each call must follow the
    // environment as it is set for the current case.
    std::unique_ptr<Context> context(Context::create());
    std::unique_ptr<SubSocket> sub(SubSocket::create());
    std::unique_ptr<PubSocket> pub(PubSocket::create());
    std::unique_ptr<Poller> poller(Poller::create());
    // References first: typeid of a dereferenced call result warns.
    const Context& context_ref = *context;
    const SubSocket& sub_ref = *sub;
    const PubSocket& pub_ref = *pub;
    const Poller& poller_ref = *poller;
    // typeid of a reference to a polymorphic object gives its most-derived type, so a subclass of
    // the expected class would also fail.
    EXPECT_EQ(typeid(context_ref), c.context);
    EXPECT_EQ(typeid(sub_ref), c.sub);
    EXPECT_EQ(typeid(pub_ref), c.pub);
    EXPECT_EQ(typeid(poller_ref), c.poller);
  }
}

TEST(BackendChoice, ZmqWithQueuePrefixIsRefused) {
  EnvGuard zmq("ZMQ"), prefix("VORANT_PREFIX");
  setenv("ZMQ", "1", 1);
  setenv("VORANT_PREFIX", "x", 1);
  // EXPECT_DEATH runs the call in a child process and matches the message against its stderr.
  EXPECT_DEATH(messaging_use_zmq(), "VORANT_PREFIX not supported with ZMQ backend");
}

}  // namespace
