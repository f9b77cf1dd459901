// The numbers of the installer messages (VKOIMSG) that the installer programs show by name, each
// number named once. The package reader's own messages are language::PackageMessage; the few that
// the programs show as well are named here after them.
#pragma once

#include "language/package_errors.h"
#include "language/package_parser.h"

namespace installer::shared {

// %4 not opened, or its read cancelled
inline constexpr int kMessagePackageNotRead =
    static_cast<int>(language::PackageMessage::CannotOpen);
inline constexpr int kMessageSessionNotOpened = 111;  // host session parameters refused
inline constexpr int kMessageFileInUse = 112;         // %2 in use or access denied
inline constexpr int kMessageSessionUnavailable = 113;
inline constexpr int kMessageNotFound = 114;                 // %2 not found at source %1
inline constexpr int kMessageActionPackageNotFound = 115;    // the action cannot be carried out
inline constexpr int kMessageActionPackageUnreadable = 116;  // the action cannot be carried out
// no valid statement in the file, or a keyword of a rejected statement
inline constexpr int kMessageNoValidStatement =
    static_cast<int>(language::PackageMessage::KeywordOfRejected);
inline constexpr int kMessageUndoInstall = 125;    // install stopped: delete its files?
inline constexpr int kMessageDeleteRefused = 127;  // %1 cannot be deleted or replaced
inline constexpr int kMessageDeleteInUse = 128;    // %1 in use by another program
inline constexpr int kMessageFullDisk = 129;       // not enough space for %1
inline constexpr int kMessageUnknownFormat = 130;  // disk not formatted
inline constexpr int kMessageFileNotOpened = 131;  // %1 exists but cannot be opened
inline constexpr int kMessageLevelIsFile = 132;    // directory for %1 cannot be created
inline constexpr int kMessageReallyStop = 133;     // stop the current action?
inline constexpr int kMessageFileNotUsable = 134;  // %1 cannot be read or written
inline constexpr int kMessageInstallEnded = 135;
inline constexpr int kMessageUpdateEnded = 136;
inline constexpr int kMessageBackupCopyFailed = 137;
inline constexpr int kMessageDateNotSet = 138;
inline constexpr int kMessageReplace = 139;  // %1 exists: replace it?
inline constexpr int kMessageInvalidDirectory = 140;
inline constexpr int kMessageAttributesNotSet = 141;
inline constexpr int kMessageFileNotPlaced = 142;  // %1 not created, copied or moved
inline constexpr int kMessageRestoreEnded = 143;
inline constexpr int kMessageLibraryNotFound = 144;
inline constexpr int kMessageExportMissing = 145;  // entry %1 not in library %2
inline constexpr int kMessageNoDriveLetter = 147;
inline constexpr int kMessageNoSuchDrive = 148;
inline constexpr int kMessageWildcards = 149;
inline constexpr int kMessageIsDirectory = 150;
inline constexpr int kMessageTransferFailed = 151;  // %2 not transferred from %1
inline constexpr int kMessageSessionNotConnected = 152;
inline constexpr int kMessageSessionBusy = 153;
inline constexpr int kMessageNoHelp = 154;  // help file not loaded; goes on
inline constexpr int kMessageHostRefused = 155;
inline constexpr int kMessageHostFileNotFound = 156;
inline constexpr int kMessageProgramNotAdded = 159;
inline constexpr int kMessageSameLevel = 160;  // service level already installed
inline constexpr int kMessageTransferInterrupted = 161;
inline constexpr int kMessageNoMemory = 163;
inline constexpr int kMessageHelpError = 164;    // help error (code %1)
inline constexpr int kMessageCannotStart = 165;  // program %1 not started (error %2)
inline constexpr int kMessageProductTableFull = 166;
inline constexpr int kMessageCatalogNotRead = 167;
inline constexpr int kMessageDescriptionNotRead = 168;
inline constexpr int kMessageFileBeingRead = language::kIncludeChainQuestion;
inline constexpr int kMessageDeleteEnded = 170;
inline constexpr int kMessageTransferEndedInError = 171;
inline constexpr int kMessageSessionNotReady = 172;
inline constexpr int kMessageUndoUpdate = 173;  // update stopped: restore the product?
inline constexpr int kMessageNoEvent = 175;     // a system resource not created
inline constexpr int kMessageNoWindow = 176;    // a window could not be created
inline constexpr int kMessageExitStopped = 177;
inline constexpr int kMessageExitFailedHard = 178;
inline constexpr int kMessageKeepBackup = 181;  // no backup will be saved: go on?
inline constexpr int kMessageNoDescription = 182;
inline constexpr int kMessageArgumentNotSubstituted = 183;
inline constexpr int kMessageRequiredComponent = 184;  // %1 requires %2: select %2 too?
inline constexpr int kMessageNotEnoughSpace = 185;     // drive %1 too small: go on?
inline constexpr int kMessageConfigSys = 186;          // CONFIG.SYS not changed: CONFIG.ADD
inline constexpr int kMessageExitFailed = 187;         // %2 ended with return code %1
inline constexpr int kMessageCannotOpen = 188;         // %2 cannot be opened
inline constexpr int kMessageNoBackup = 189;           // update stopped without a backup
inline constexpr int kMessagePrintFailed = 190;
inline constexpr int kMessageDriveNotReady = 191;
inline constexpr int kMessageDiskChange = 192;
inline constexpr int kMessageNetworkPath = 193;
inline constexpr int kMessageInsertProductDisk = 194;
inline constexpr int kMessageDataError = 195;
inline constexpr int kMessageUnpackerEndedAbnormally = 196;
inline constexpr int kMessageUnpackerFailed = 197;
inline constexpr int kMessageUnpackedFileNotFound = 198;
inline constexpr int kMessageNoPackFile = 199;
inline constexpr int kMessagePackedFileDamaged = 200;
inline constexpr int kMessageDuplicateProduct = 202;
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
inline constexpr int kMessageDeferDirectory = 225;  // directory for the next system start unusable
inline constexpr int kMessageDeferCommandFile =
    226;  // command file for the next system start not written
inline constexpr int kMessageDeferNotPrepared = 227;
inline constexpr int kMessageInstallEndedRestart = 228;
inline constexpr int kMessageUpdateEndedRestart = 229;
inline constexpr int kMessageRestoreEndedRestart = 230;
inline constexpr int kMessageDeleteEndedRestart = 231;
inline constexpr int kMessageConditionNotValid = 232;
inline constexpr int kMessageConditionNotANumber = 233;
inline constexpr int kMessageObjectNotCreated = 234;  // desktop object
inline constexpr int kMessageNoRoomForBackup = 236;
inline constexpr int kMessageLogUnusable = 237;
inline constexpr int kMessageLogReplaced = 238;
inline constexpr int kMessageDmiRefused = 239;
inline constexpr int kMessageTargetOutsideProduct = 240;
inline constexpr int kMessageTargetIsInstallerFile = 241;

}  // namespace installer::shared
