/*
 * Holds the fixed table of services and exposes it two ways: a map by name, used to find a
 * service's port, and a vector in table order. Both are copies of kServiceRows, so changing a row
 * changes what every linked program sees.
 */
#include "plexa/messaging/services.h"

namespace {

// name, ZeroMQ port, should_log, frequency (Hz, 0 = none), decimation (-1 = none)
const service kServiceRows[] = {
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

std::map<std::string, service> make_services() {
  std::map<std::string, service> table;
  // emplace keeps the first row for a name. A later row with the same name would be dropped from
  // the map, while service_rows would still list it.
  for (const service& row : kServiceRows) table.emplace(row.name, row);
  return table;
}

}  // namespace

// services.at throws std::out_of_range for an unknown name, and the map iterates in name order,
// not port order. As a namespace-scope object with dynamic initialisation, it is filled before
// main but may not yet be filled when another file's static initialiser runs.
const std::map<std::string, service> services = make_services();

const std::vector<service>& service_rows() {
  // Built on the first call and reused; the reference stays valid for the rest of the program.
  static const std::vector<service> rows(std::begin(kServiceRows), std::end(kServiceRows));
  return rows;
}
