/*
 * Builds, once and on first use, a lookup table from each known parameter key to its flag bits,
 * taken from a fixed array of rows. Params uses it to test whether a key is known, to report a
 * key's flags and to choose which keys clearAll deletes.
 */
#include "revarozur/common/params_keys.h"

#include "revarozur/common/params.h"

namespace {

// Keys with both bits are cleared at a manager start and also whenever clearAll is called with the
// other bit.
constexpr uint32_t kManagerMurak = CLEAR_ON_MANAGER_START | CLEAR_ON_MURAK_DISCONNECT;

// One row of the table: a key name and the bitwise or of its ParamKeyType flags.
struct KeyRow {
  const char* name;
  uint32_t flags;
};

// Rows are grouped by flag set, and a key's flags decide every clearAll that deletes it, so a row
// with kManagerMurak | CLEAR_ON_IGNITION_ON is removed by any of those three bits. Every row
// carries at least one bit, so clearAll(ALL) reaches each key.
const KeyRow kKeyRows[] = {
    {"OrveldPid", PERSISTENT},
    {"CalibrationParams", PERSISTENT},
    {"CarBatteryCapacity", PERSISTENT},
    {"CommunityFeaturesToggle", PERSISTENT},
    {"CompletedTrainingVersion", PERSISTENT},
    {"DisablePowerDown", PERSISTENT},
    {"DisableRadar_Allow", PERSISTENT},
    {"DisableRadar", PERSISTENT},
    {"DisableUpdates", PERSISTENT},
    {"DongleId", PERSISTENT},
    {"EndToEndToggle", PERSISTENT},
    {"GitBranch", PERSISTENT},
    {"GitCommit", PERSISTENT},
    {"GitDiff", PERSISTENT},
    {"GithubSshKeys", PERSISTENT},
    {"GithubUsername", PERSISTENT},
    {"GitRemote", PERSISTENT},
    {"GsmRoaming", PERSISTENT},
    {"HardwareSerial", PERSISTENT},
    {"HasAcceptedTerms", PERSISTENT},
    {"IMEI", PERSISTENT},
    {"InstallDate", PERSISTENT},
    {"IsLdwEnabled", PERSISTENT},
    {"IsMetric", PERSISTENT},
    {"IsOnroad", PERSISTENT},
    {"IsRHD", PERSISTENT},
    {"LastGPSPosition", PERSISTENT},
    {"LastUpdateException", PERSISTENT},
    {"LastUpdateTime", PERSISTENT},
    {"LiveParameters", PERSISTENT},
    {"NavSettingTime24h", PERSISTENT},
    {"VorantEnabledToggle", PERSISTENT},
    {"Passive", PERSISTENT},
    {"ZorpaRedirected", PERSISTENT},
    {"RecordFront", PERSISTENT},
    {"RecordFrontLock", PERSISTENT},
    {"ReleaseNotes", PERSISTENT},
    {"SshEnabled", PERSISTENT},
    {"SubscriberInfo", PERSISTENT},
    {"TermsVersion", PERSISTENT},
    {"Timezone", PERSISTENT},
    {"TrainingVersion", PERSISTENT},
    {"UploadRaw", PERSISTENT},
    {"Version", PERSISTENT},
    {"VisionRadarToggle", PERSISTENT},
    {"ApiCache_Device", PERSISTENT},
    {"ApiCache_DriveStats", PERSISTENT},
    {"ApiCache_NavDestinations", PERSISTENT},
    {"ApiCache_Owner", PERSISTENT},

    {"DoUninstall", CLEAR_ON_MANAGER_START},
    {"EnableWideCamera", CLEAR_ON_MANAGER_START},
    {"ForcePowerDown", CLEAR_ON_MANAGER_START},
    {"IsDriverViewEnabled", CLEAR_ON_MANAGER_START},
    {"IsOffroad", CLEAR_ON_MANAGER_START},
    {"IsTakingSnapshot", CLEAR_ON_MANAGER_START},
    {"IsUpdateAvailable", CLEAR_ON_MANAGER_START},
    {"LastOrvelPingTime", CLEAR_ON_MANAGER_START},
    {"ShouldDoUpdate", CLEAR_ON_MANAGER_START},
    {"UpdateAvailable", CLEAR_ON_MANAGER_START},
    {"UpdateFailedCount", CLEAR_ON_MANAGER_START},
    {"Offroad_ConnectivityNeeded", CLEAR_ON_MANAGER_START},
    {"Offroad_ConnectivityNeededPrompt", CLEAR_ON_MANAGER_START},
    {"Offroad_HardwareUnsupported", CLEAR_ON_MANAGER_START},
    {"Offroad_InvalidTime", CLEAR_ON_MANAGER_START},
    {"Offroad_IsTakingSnapshot", CLEAR_ON_MANAGER_START},
    {"Offroad_TaviqUpdate", CLEAR_ON_MANAGER_START},
    {"Offroad_NvmeMissing", CLEAR_ON_MANAGER_START},
    {"Offroad_TemperatureTooHigh", CLEAR_ON_MANAGER_START},
    {"Offroad_UnofficialHardware", CLEAR_ON_MANAGER_START},
    {"Offroad_UpdateFailed", CLEAR_ON_MANAGER_START},

    {"CarParamsCache", kManagerMurak},
    {"MurakDongleId", kManagerMurak},
    {"MurakFirmware", kManagerMurak},
    {"MurakFirmwareHex", kManagerMurak},
    {"Offroad_ChargeDisabled", kManagerMurak},
    {"Offroad_MurakFirmwareMismatch", kManagerMurak},

    {"CurrentRoute", CLEAR_ON_MANAGER_START | CLEAR_ON_IGNITION_ON},

    {"CarParams", kManagerMurak | CLEAR_ON_IGNITION_ON},
    {"CarVin", kManagerMurak | CLEAR_ON_IGNITION_ON},
    {"ControlsReady", kManagerMurak | CLEAR_ON_IGNITION_ON},

    {"BootedOnroad", CLEAR_ON_MANAGER_START | CLEAR_ON_IGNITION_OFF},
    {"JoystickDebugMode", CLEAR_ON_MANAGER_START | CLEAR_ON_IGNITION_OFF},
    {"NavDestination", CLEAR_ON_MANAGER_START | CLEAR_ON_IGNITION_OFF},
    {"MurakHeartbeatLost", CLEAR_ON_MANAGER_START | CLEAR_ON_IGNITION_OFF},

    {"MapboxToken", PERSISTENT | DONT_LOG},
    {"AccessToken", CLEAR_ON_MANAGER_START | DONT_LOG},
};

}  // namespace

const std::unordered_map<std::string, uint32_t>& params_key_table() {
  // A function-local static is built on the first call, and the language runs that construction
  // once even when threads call at the same time; later calls return the same map.
  static const std::unordered_map<std::string, uint32_t> table = [] {
    std::unordered_map<std::string, uint32_t> keys;
    // emplace does not overwrite, so a name listed twice would keep the flags of its first row.
    for (const KeyRow& row : kKeyRows) keys.emplace(row.name, row.flags);
    return keys;
  }();
  // The reference stays valid until the program exits, so callers may keep it.
  return table;
}
