#pragma once

// The error numbers a run can end with; their texts are in error_messages.cpp.

namespace tepimola::services {

inline constexpr int kIllegalFunctionCall = 5;  // a decoded byte out of range, a bad record length
inline constexpr int kOutOfMemory = 7;
inline constexpr int kWriteFault = 25;  // the device refused a write
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;  // the file just created is not there
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIo = 57;  // any other device failure
inline constexpr int kDiskFull = 61;
inline constexpr int kBadRecordNumber = 63;  // moving to the end of the file failed
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;  // the current directory cannot be read
inline constexpr int kPermissionDenied = 70;   // write-protected, busy or locked
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kAccessError = 75;  // access denied, or not a plain file
inline constexpr int kPathNotFound = 76;

}  // namespace tepimola::services
