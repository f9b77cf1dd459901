// The numbers by which the editor's windows, commands and texts are known. They are shared with
// the resource sources: a language library carries the same ids.
#pragma once

#include <cstdint>

namespace editor::app::windows {

using ResourceId = std::uint16_t;

// Windows and frames; a frame's title is the text with the frame's id.
namespace window_id {
inline constexpr ResourceId kServerAccess = 800;
inline constexpr ResourceId kAdminLogon = 410;
inline constexpr ResourceId kUserNamePage = 1000;
inline constexpr ResourceId kAccessProfilesPage = 1001;
inline constexpr ResourceId kWorkplacePage = 1002;
inline constexpr ResourceId kUserLoginsPage = 1003;
inline constexpr ResourceId kSetupFilesFrame = 1004;
inline constexpr ResourceId kSetupWorkplaceFrame = 1005;
inline constexpr ResourceId kUserContainer = 1006;
inline constexpr ResourceId kMainWindow = 1007;
inline constexpr ResourceId kUserNotebook = 1008;
inline constexpr ResourceId kUserSetupFrame = 1009;
inline constexpr ResourceId kSetupOptionsFrame = 1018;
inline constexpr ResourceId kIniLocation = 1019;
inline constexpr ResourceId kAbout = 1022;
inline constexpr ResourceId kPasswordSettingsFrame = 1023;
inline constexpr ResourceId kAdminLogonFrame = 1024;
inline constexpr ResourceId kServerAccessFrame = 1025;
inline constexpr ResourceId kProfileListFrame = 1100;
inline constexpr ResourceId kLogonScriptsFrame = 1200;
inline constexpr ResourceId kHelpTable = 2000;
inline constexpr ResourceId kUserPopupMenu = 500;
}  // namespace window_id

// Commands of the main window's menu, its accelerators and the users' popup menu.
namespace command_id {
inline constexpr ResourceId kPopupNew = 501;
inline constexpr ResourceId kPopupChange = 502;
inline constexpr ResourceId kPopupDelete = 503;
inline constexpr ResourceId kPopupSort = 504;
inline constexpr ResourceId kPopupArrange = 505;
inline constexpr ResourceId kExit = 5001;
inline constexpr ResourceId kNewUser = 5003;
inline constexpr ResourceId kSetupFiles = 5005;
inline constexpr ResourceId kSetupWorkplace = 5006;
inline constexpr ResourceId kSave = 5007;
inline constexpr ResourceId kSetupOptions = 5008;
inline constexpr ResourceId kSetupAccessProfiles = 5009;
inline constexpr ResourceId kHelpForHelp = 5011;
inline constexpr ResourceId kSetupLogonScripts = 5013;
inline constexpr ResourceId kSort = 5014;
inline constexpr ResourceId kArrange = 5015;
inline constexpr ResourceId kAbout = 5016;
inline constexpr ResourceId kSetupPassword = 5017;
inline constexpr ResourceId kSetupServerAccess = 5018;
}  // namespace command_id

// Control ids. Controls without an identity of their own share kNoId.
namespace control_id {
inline constexpr ResourceId kNoId = 65535;
inline constexpr ResourceId kOk = 1;
inline constexpr ResourceId kCancel = 2;
inline constexpr ResourceId kUserIcons = 101;
inline constexpr ResourceId kUserName = 201;
inline constexpr ResourceId kPassword = 202;
inline constexpr ResourceId kPasswordRepeat = 203;
inline constexpr ResourceId kCardNone = 204;
inline constexpr ResourceId kCardNew = 205;
inline constexpr ResourceId kCardKept = 206;
inline constexpr ResourceId kUndo = 207;
inline constexpr ResourceId kUserNameHelp = 208;
inline constexpr ResourceId kAdministrator = 209;
inline constexpr ResourceId kIniLocationHelp = 401;
inline constexpr ResourceId kIniPath = 402;
inline constexpr ResourceId kLogonHelp = 411;
inline constexpr ResourceId kLogonName = 412;
inline constexpr ResourceId kLogonPassword = 413;
inline constexpr ResourceId kAboutIcon = 901;
inline constexpr ResourceId kAboutHelp = 902;
}  // namespace control_id

// Texts of the string table.
namespace text_id {
inline constexpr ResourceId kUserNameStatus = 1010;
inline constexpr ResourceId kUserNameTab = 1011;
inline constexpr ResourceId kUserNameLabel = 10000;
inline constexpr ResourceId kPasswordLabel = 10001;
inline constexpr ResourceId kPasswordRepeatLabel = 10002;
inline constexpr ResourceId kCardCodeGroup = 10003;
inline constexpr ResourceId kCardNone = 10004;
inline constexpr ResourceId kCardNew = 10005;
inline constexpr ResourceId kCardKept = 10006;
inline constexpr ResourceId kUndo = 10007;
inline constexpr ResourceId kHelp = 10008;
inline constexpr ResourceId kOk = 10013;
inline constexpr ResourceId kCancel = 10014;
inline constexpr ResourceId kWarning = 10023;
inline constexpr ResourceId kPasswordsDiffer = 10024;
inline constexpr ResourceId kIniFileLabel = 10029;
inline constexpr ResourceId kIniNotFound = 10030;
inline constexpr ResourceId kNotSavedTitle = 10031;
inline constexpr ResourceId kNotSavedQuestion = 10032;
inline constexpr ResourceId kAboutText = 10047;
inline constexpr ResourceId kAdministratorCheck = 10059;
inline constexpr ResourceId kLogonPrompt = 10060;
inline constexpr ResourceId kAccessDenied = 10061;
inline constexpr ResourceId kWrongPassword = 10062;
// The editor's own messages about names and saving.
inline constexpr ResourceId kNameEmpty = 10100;
inline constexpr ResourceId kNameReserved = 10101;
inline constexpr ResourceId kNameTaken = 10102;
inline constexpr ResourceId kSaveFailedTitle = 10103;
inline constexpr ResourceId kSaveFailed = 10104;
inline constexpr ResourceId kDiscardTarget = 10105;
}  // namespace text_id

// Help panels that are not a window's or control's own number.
namespace help_panel {
inline constexpr ResourceId kKeysHelp = 5012;
}

}  // namespace editor::app::windows
