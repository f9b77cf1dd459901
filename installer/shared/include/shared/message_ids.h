// The numbers of the installer messages (VKOIMSG) that the installer programs show by name. The
// package reader's own messages are language::PackageMessage.
#pragma once

namespace installer::shared {

inline constexpr int kMessagePackageNotRead = 107;  // %4 not opened, or its read cancelled
inline constexpr int kMessageNotFound = 114;        // %2 not found at source %1
inline constexpr int kMessageUndoInstall = 125;     // install stopped: delete its files?
inline constexpr int kMessageFullDisk = 129;        // not enough space for %1
inline constexpr int kMessageLevelIsFile = 132;     // directory for %1 cannot be created
inline constexpr int kMessageReallyStop = 133;      // stop the current action?
inline constexpr int kMessageFileNotUsable = 134;   // %1 cannot be read or written
inline constexpr int kMessageInstallEnded = 135;
inline constexpr int kMessageUpdateEnded = 136;
inline constexpr int kMessageReplace = 139;  // %1 exists: replace it?
inline constexpr int kMessageInvalidDirectory = 140;
inline constexpr int kMessageRestoreEnded = 143;
inline constexpr int kMessageLibraryNotFound = 144;
inline constexpr int kMessageNoDriveLetter = 147;
inline constexpr int kMessageNoSuchDrive = 148;
inline constexpr int kMessageWildcards = 149;
inline constexpr int kMessageNoHelp = 154;     // help file not loaded; goes on
inline constexpr int kMessageSameLevel = 160;  // service level already installed
inline constexpr int kMessageNoMemory = 163;
inline constexpr int kMessageHelpError = 164;    // help error (code %1)
inline constexpr int kMessageCannotStart = 165;  // program %1 not started (error %2)
inline constexpr int kMessageCatalogNotRead = 167;
inline constexpr int kMessageDeleteEnded = 170;
inline constexpr int kMessageUndoUpdate = 173;  // update stopped: restore the product?
inline constexpr int kMessageNoEvent = 175;     // a system resource not created
inline constexpr int kMessageNoWindow = 176;    // a window could not be created
inline constexpr int kMessageExitStopped = 177;
inline constexpr int kMessageExitFailedHard = 178;
inline constexpr int kMessageKeepBackup = 181;  // no backup will be saved: go on?
inline constexpr int kMessageNoDescription = 182;
inline constexpr int kMessageRequiredComponent = 184;  // %1 requires %2: select %2 too?
inline constexpr int kMessageNotEnoughSpace = 185;     // drive %1 too small: go on?
inline constexpr int kMessageConfigSys = 186;          // CONFIG.SYS not changed: CONFIG.ADD
inline constexpr int kMessageExitFailed = 187;         // %2 ended with return code %1
inline constexpr int kMessageCannotOpen = 188;         // %2 cannot be opened
inline constexpr int kMessageNoBackup = 189;           // update stopped without a backup
inline constexpr int kMessagePrintFailed = 190;
inline constexpr int kMessageDriveNotReady = 191;
inline constexpr int kMessageDiskChange = 192;
inline constexpr int kMessageInsertProductDisk = 194;
inline constexpr int kMessageBadWord = 203;  // argument value not valid
inline constexpr int kMessageBadArgument = 204;
inline constexpr int kMessageCannotInstall = 205;
inline constexpr int kMessageBadValue = 207;           // response file: bad value
inline constexpr int kMessageTooManyComponents = 208;  // response file: over 100 components
inline constexpr int kMessageNoSuchProduct = 210;
inline constexpr int kMessageNoProductNamed = 211;
inline constexpr int kMessageNoAnswer = 212;  // unattended: an answer is missing
inline constexpr int kMessageCannotUpdate = 213;
inline constexpr int kMessageCannotDelete = 214;
inline constexpr int kMessageCannotRestore = 215;
inline constexpr int kMessageDependantComponent = 216;  // %2 requires %1: delete %2 too?
inline constexpr int kMessageBackupDeleted = 217;       // changes to %1 undone
inline constexpr int kMessageNoHostInterface = 218;
inline constexpr int kMessageCatalogWithoutSource = 220;
inline constexpr int kMessageCatalogStatus = 221;  // the status line of a catalog view
inline constexpr int kMessageNoProduct = 223;      // select a product with a package file
inline constexpr int kMessageDriveOnly = 224;
inline constexpr int kMessageInstallEndedRestart = 228;
inline constexpr int kMessageUpdateEndedRestart = 229;
inline constexpr int kMessageRestoreEndedRestart = 230;
inline constexpr int kMessageDeleteEndedRestart = 231;
inline constexpr int kMessageLogUnusable = 237;
inline constexpr int kMessageLogReplaced = 238;

}  // namespace installer::shared
