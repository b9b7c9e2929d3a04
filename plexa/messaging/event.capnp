@0xaacf58154cff8c71;

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("plexa");

# Message schema of the vehicle services. Every message is an Event; the
# union's member order fixes the discriminants other programs rely on, so
# members are only ever appended.

# Stands in for message kinds whose content no program here writes or reads.
struct Unspecified {}

struct Event {
  logMonoTime @0 :UInt64;  # boot-time clock, nanoseconds

  union {
    initData @1 :Unspecified;
    roadCameraState @2 :Unspecified;
    gpsNMEA @3 :Unspecified;
    sensorEventDEPRECATED @4 :Unspecified;
    can @5 :Unspecified;
    deviceState @6 :Unspecified;
    controlsState @7 :Unspecified;
    liveEventDEPRECATED @8 :Unspecified;
    model @9 :Unspecified;
    featuresDEPRECATED @10 :Unspecified;
    sensorEvents @11 :Unspecified;
    murakStateDEPRECATED @12 :Unspecified;
    radarState @13 :Unspecified;
    liveUIDEPRECATED @14 :Unspecified;
    roadEncodeIdx @15 :Unspecified;
    liveTracks @16 :Unspecified;
    sendcan @17 :Unspecified;
    logMessage @18 :Unspecified;
    liveCalibration @19 :Unspecified;
    androidLog @20 :Unspecified;
    gpsLocation @21 :Unspecified;
    carState @22 :Unspecified;
    carControl @23 :Unspecified;
    longitudinalPlan @24 :Unspecified;
    liveLocationDEPRECATED @25 :Unspecified;
    ethernetDataDEPRECATED @26 :Unspecified;
    navUpdateDEPRECATED @27 :Unspecified;
    cellInfoDEPRECATED @28 :Unspecified;
    wifiScanDEPRECATED @29 :Unspecified;
    androidGnssDEPRECATED @30 :Unspecified;
    qcomGnss @31 :Unspecified;
    lidarPtsDEPRECATED @32 :Unspecified;
    procLog @33 :ProcLog;
    ubloxGnss @34 :UbloxGnss;
    clocks @35 :Clocks;
    liveMpcDEPRECATED @36 :Unspecified;
    liveLongitudinalMpcDEPRECATED @37 :Unspecified;
    navStatusDEPRECATED @38 :Unspecified;
    ubloxRaw @39 :Data;
    gpsPlannerPointsDEPRECATED @40 :Unspecified;
    gpsPlannerPlanDEPRECATED @41 :Unspecified;
    applanixRawDEPRECATED @42 :Unspecified;
    trafficEventsDEPRECATED @43 :Unspecified;
    liveLocationTimingDEPRECATED @44 :Unspecified;
    orbslamCorrectionDEPRECATED @45 :Unspecified;
    liveLocationCorrectedDEPRECATED @46 :Unspecified;
    orbObservationDEPRECATED @47 :Unspecified;
    gpsLocationExternal @48 :GpsLocationData;
    locationDEPRECATED @49 :Unspecified;
    uiNavigationEventDEPRECATED @50 :Unspecified;
    liveLocationKalmanDEPRECATED @51 :Unspecified;
    testJoystick @52 :Unspecified;
    orbOdometryDEPRECATED @53 :Unspecified;
    orbFeaturesDEPRECATED @54 :Unspecified;
    applanixLocationDEPRECATED @55 :Unspecified;
    orbKeyFrameDEPRECATED @56 :Unspecified;
    uiLayoutStateDEPRECATED @57 :Unspecified;
    orbFeaturesSummaryDEPRECATED @58 :Unspecified;
    driverState @59 :Unspecified;
    boot @60 :Unspecified;
    liveParameters @61 :Unspecified;
    liveMapDataDEPRECATED @62 :Unspecified;
    cameraOdometry @63 :Unspecified;
    lateralPlan @64 :Unspecified;
    kalmanOdometryDEPRECATED @65 :Unspecified;
    thumbnail @66 :Unspecified;
    carEvents @67 :Unspecified;
    carParams @68 :Unspecified;
    driverCameraState @69 :Unspecified;
    driverMonitoringState @70 :Unspecified;
    liveLocationKalman @71 :Unspecified;
    sentinel @72 :Unspecified;
    wideRoadCameraState @73 :Unspecified;
    modelV2 @74 :Unspecified;
    driverEncodeIdx @75 :Unspecified;
    wideRoadEncodeIdx @76 :Unspecified;
    managerState @77 :Unspecified;
    uploaderState @78 :Unspecified;
    peripheralState @79 :Unspecified;
    murakStates @80 :Unspecified;
    navInstruction @81 :Unspecified;
    navRoute @82 :Unspecified;
    navThumbnail @83 :Unspecified;
    errorLogMessage @84 :Unspecified;
    roadEncodeData @85 :Unspecified;
    driverEncodeData @86 :Unspecified;
    wideRoadEncodeData @87 :Unspecified;
    qRoadEncodeData @88 :Unspecified;
    qRoadEncodeIdx @89 :Unspecified;
    gnssMeasurements @90 :Unspecified;
    driverStateV2 @91 :Unspecified;
    userFlag @92 :Unspecified;
    liveTorqueParameters @93 :Unspecified;
    magnetometer @94 :Unspecified;
    lightSensor @95 :Unspecified;
    temperatureSensor @96 :Unspecified;
    accelerometer @97 :Unspecified;
    gyroscope @98 :Unspecified;
    gyroscope2 @99 :Unspecified;
    accelerometer2 @100 :Unspecified;
    uiDebug @101 :Unspecified;
    microphone @102 :Unspecified;
    navModel @103 :Unspecified;
    mapRenderState @104 :Unspecified;
    uiPlan @105 :Unspecified;
    liveMapData @106 :Unspecified;
    longitudinalPlanExt @107 :Unspecified;
    lateralPlanExt @108 :Unspecified;
    controlsStateExt @109 :Unspecified;
    customReserved4 @110 :Unspecified;
    customReserved5 @111 :Unspecified;
    customReserved6 @112 :Unspecified;
    customReserved7 @113 :Unspecified;
    customReserved8 @114 :Unspecified;
    customReserved9 @115 :Unspecified;
    livestreamRoadEncodeIdx @116 :Unspecified;
    livestreamWideRoadEncodeIdx @117 :Unspecified;
    livestreamDriverEncodeIdx @118 :Unspecified;
    livestreamRoadEncodeData @119 :Unspecified;
    livestreamWideRoadEncodeData @120 :Unspecified;
    livestreamDriverEncodeData @121 :Unspecified;
    temperatureSensor2 @122 :Unspecified;
    customReservedRawData0 @123 :Unspecified;
    customReservedRawData1 @124 :Unspecified;
    customReservedRawData2 @125 :Unspecified;
  }

  # Numbered after the union: the discriminant takes bytes 8-9, this bit byte 10.
  valid @126 :Bool = true;
}

enum SensorSource {
  android @0;
  iOS @1;
  car @2;
  velodyne @3;
  fusion @4;
  external @5;
  ublox @6;
  trimble @7;
  qcomdiag @8;
}

# Position fix as the receiver reports it.
struct GpsLocationData {
  flags @0 :UInt16;
  latitude @1 :Float64;   # degrees
  longitude @2 :Float64;  # degrees
  altitude @3 :Float64;   # metres above the ellipsoid
  speed @4 :Float32;      # m/s
  bearingDeg @5 :Float32;
  accuracy @6 :Float32;   # metres, horizontal
  unixTimestampMillis @7 :Int64;
  source @8 :SensorSource;
  vNED @9 :List(Float32); # north, east, down in m/s
  verticalAccuracy @10 :Float32;
  bearingAccuracyDeg @11 :Float32;
  speedAccuracy @12 :Float32;
}

struct ReceiverStatus {
  leapSecValid @0 :Bool;
  clkReset @1 :Bool;
}

struct TrackingStatus {
  pseudorangeValid @0 :Bool;
  carrierPhaseValid @1 :Bool;
  halfCycleValid @2 :Bool;
  halfCycleSubtracted @3 :Bool;
}

struct Measurement {
  svId @0 :UInt8;
  trackingStatus @1 :TrackingStatus;
  pseudorange @2 :Float64;
  carrierCycles @3 :Float64;
  doppler @4 :Float32;
  gnssId @5 :UInt8;
  glonassFrequencyIndex @6 :UInt8;
  locktime @7 :UInt16;
  cno @8 :UInt8;
  pseudorangeStdev @9 :Float32;
  carrierPhaseStdev @10 :Float32;
  dopplerStdev @11 :Float32;
  sigId @12 :UInt8;
}

struct MeasurementReport {
  rcvTow @0 :Float64;
  gpsWeek @1 :UInt16;
  leapSeconds @2 :UInt16;
  receiverStatus @3 :ReceiverStatus;
  numMeas @4 :UInt8;
  measurements @5 :List(Measurement);
}

struct SatInfo {
  svId @0 :UInt8;
  gnssId @1 :UInt8;
  flagsBitfield @2 :UInt32;
}

struct SatReport {
  iTow @0 :UInt32;
  svs @1 :List(SatInfo);
}

struct Ephemeris {
  svId @0 :UInt16;
  year @1 :UInt16;
  month @2 :UInt16;
  day @3 :UInt16;
  hour @4 :UInt16;
  minute @5 :UInt16;
  second @6 :Float32;
  af0 @7 :Float64;
  af1 @8 :Float64;
  af2 @9 :Float64;
  iode @10 :Float64;
  crs @11 :Float64;
  deltaN @12 :Float64;
  m0 @13 :Float64;
  cuc @14 :Float64;
  ecc @15 :Float64;
  cus @16 :Float64;
  a @17 :Float64;
  toe @18 :Float64;
  cic @19 :Float64;
  omega0 @20 :Float64;
  cis @21 :Float64;
  i0 @22 :Float64;
  crc @23 :Float64;
  omega @24 :Float64;
  omegaDot @25 :Float64;
  iDot @26 :Float64;
  codesL2 @27 :Float64;
  gpsWeekDEPRECATED @28 :Float64;
  l2 @29 :Float64;
  svAcc @30 :Float64;
  svHealth @31 :Float64;
  tgd @32 :Float64;
  iodc @33 :Float64;
  transmissionTime @34 :Float64;
  fitInterval @35 :Float64;
  toc @36 :Float64;
  ionoCoeffsValid @37 :Bool;
  ionoAlpha @38 :List(Float64);
  ionoBeta @39 :List(Float64);
  towCount @40 :UInt32;
  toeWeek @41 :UInt16;
  tocWeek @42 :UInt16;
}

struct IonoData {
  svHealth @0 :UInt32;
  tow @1 :Float64;
  gpsWeek @2 :Float64;
  ionoAlpha @3 :List(Float64);
  ionoBeta @4 :List(Float64);
  healthValid @5 :Bool;
  ionoCoeffsValid @6 :Bool;
}

enum AntennaSupervisorState {
  init @0;
  dontknow @1;
  ok @2;
  short @3;
  open @4;
}

enum AntennaPowerStatus {
  off @0;
  on @1;
  dontknow @2;
}

struct HwStatus {
  noisePerMS @0 :UInt16;
  agcCnt @1 :UInt16;
  aStatus @2 :AntennaSupervisorState;
  aPower @3 :AntennaPowerStatus;
  jamInd @4 :UInt8;
  flags @5 :UInt8;
}

enum ConfigSource {
  undefined @0;
  rom @1;
  otp @2;
  configpins @3;
  flash @4;
}

struct HwStatus2 {
  ofsI @0 :Int8;
  magI @1 :UInt8;
  ofsQ @2 :Int8;
  magQ @3 :UInt8;
  cfgSource @4 :ConfigSource;
  lowLevCfg @5 :UInt32;
  postStatus @6 :UInt32;
}

struct GlonassEphemeris {
  svId @0 :UInt16;
  year @1 :UInt16;
  dayInYear @2 :UInt16;
  hour @3 :UInt16;
  minute @4 :UInt16;
  second @5 :Float32;
  x @6 :Float64;
  xVel @7 :Float64;
  xAccel @8 :Float64;
  y @9 :Float64;
  yVel @10 :Float64;
  yAccel @11 :Float64;
  z @12 :Float64;
  zVel @13 :Float64;
  zAccel @14 :Float64;
  svType @15 :UInt8;
  svURA @16 :Float32;
  age @17 :UInt8;
  svHealth @18 :UInt8;
  tkDEPRECATED @19 :UInt16;
  tb @20 :UInt16;
  tauN @21 :Float64;
  deltaTauN @22 :Float64;
  gammaN @23 :Float64;
  p1 @24 :UInt8;
  p2 @25 :UInt8;
  p3 @26 :UInt8;
  p4 @27 :UInt8;
  freqNumDEPRECATED @28 :UInt32;
  n4 @29 :UInt8;
  nt @30 :UInt16;
  freqNum @31 :Int16;
  tkSeconds @32 :UInt32;
}

# One decoded receiver frame.
struct UbloxGnss {
  union {
    measurementReport @0 :MeasurementReport;
    ephemeris @1 :Ephemeris;
    ionoData @2 :IonoData;
    hwStatus @3 :HwStatus;
    hwStatus2 @4 :HwStatus2;
    glonassEphemeris @5 :GlonassEphemeris;
    satReport @6 :SatReport;
  }
}

# Kernel statistics: per-CPU times, memory and one record per process.
struct ProcLog {
  cpuTimes @0 :List(CPUTimes);
  mem @1 :Mem;
  procs @2 :List(Process);

  struct CPUTimes {
    cpuNum @0 :Int64;
    user @1 :Float32;      # seconds
    nice @2 :Float32;
    system @3 :Float32;
    idle @4 :Float32;
    iowait @5 :Float32;
    irq @6 :Float32;
    softirq @7 :Float32;
  }

  struct Mem {             # bytes
    total @0 :UInt64;
    free @1 :UInt64;
    available @2 :UInt64;
    buffers @3 :UInt64;
    cached @4 :UInt64;
    active @5 :UInt64;
    inactive @6 :UInt64;
    shared @7 :UInt64;
  }

  struct Process {
    pid @0 :Int32;
    state @1 :UInt8;
    ppid @2 :Int32;
    cpuUser @3 :Float32;
    cpuSystem @4 :Float32;
    cpuChildrenUser @5 :Float32;
    cpuChildrenSystem @6 :Float32;
    nice @7 :Int32;
    priority @8 :Int64;
    numThreads @9 :Int32;
    processor @10 :Int32;
    startTime @11 :Float64;  # seconds after boot
    memVms @12 :UInt64;
    memRss @13 :UInt64;
    name @14 :Text;
    cmdline @15 :List(Text);
    exe @16 :Text;
  }
}

# The device's clocks, sampled together.
struct Clocks {
  bootTimeNanos @0 :UInt64;
  monotonicNanos @1 :UInt64;
  monotonicRawNanos @2 :UInt64;
  wallTimeNanos @3 :UInt64;
  modemUptimeMillis @4 :UInt64;  # 19.2 MHz generic timer count / 19200
}
