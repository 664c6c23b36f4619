#pragma once
// The tracker service's request paths, in one place: the requests are sent to them, and queued and
// journalled work is sorted by them.

namespace service_paths {

inline constexpr char login[] = "/v1/auth/login";
inline constexpr char registerDevice[] = "/v1/tracker/register";
inline constexpr char config[] = "/v1/tracker/config"; // asked with "?device_id=" and the device id
inline constexpr char heartbeat[] = "/v1/tracker/heartbeat";
inline constexpr char activity[] = "/v1/tracker/activity";
inline constexpr char apps[] = "/v1/tracker/apps";
inline constexpr char idle[] = "/v1/tracker/idle";
inline constexpr char screenshots[] = "/v1/tracker/screenshots";
inline constexpr char screenshot[] = "/v1/screenshots/"; // followed by the screenshot's id, to delete it

// The user's timer and attendance actions.
inline constexpr char clockIn[] = "/v1/attendance/clock-in";
inline constexpr char clockOut[] = "/v1/attendance/clock-out";
inline constexpr char timerStart[] = "/v1/time/timer/start";
inline constexpr char timerStop[] = "/v1/time/timer/stop";

} // namespace service_paths
