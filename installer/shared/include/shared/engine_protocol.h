// The contract between the installer window program and the processing program: the action
// codes written into the installer block, the messages the engine posts, the answers and
// message-box styles of questions, and the names of the shared objects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace installer::shared {

// Action codes, written at installer-block offset 40042 before the start event is posted. Any
// other value makes the engine do nothing.
inline constexpr std::int32_t ACTION_LOAD_PACKAGE = 0;
inline constexpr std::int32_t ACTION_INSTALL = 1;
inline constexpr std::int32_t ACTION_UPDATE = 2;
inline constexpr std::int32_t ACTION_RESTORE = 3;
inline constexpr std::int32_t ACTION_LOAD_CATALOG = 4;
inline constexpr std::int32_t ACTION_DELETE = 5;
inline constexpr std::int32_t ACTION_UNDO_INSTALL = 6;
inline constexpr std::int32_t ACTION_UNDO_UPDATE = 7;
inline constexpr std::int32_t ACTION_FETCH_FILE = 8;
inline constexpr std::int32_t ACTION_READ_CURRENT_CATALOG = 9;
inline constexpr std::int32_t ACTION_READ_DESCRIPTION = 10;
inline constexpr std::int32_t ACTION_CONNECT_HOST = 11;
inline constexpr std::int32_t kActionCount = 12;

// Messages the engine posts to the window stored in the transfer request.
inline constexpr std::uint32_t INSTM_PROGRESS_FILES = 320;
inline constexpr std::uint32_t INSTM_PROGRESS_STEP = 321;
inline constexpr std::uint32_t INSTM_PROGRESS_COMPONENT = 328;
inline constexpr std::uint32_t INSTM_PROGRESS_RESET = 355;
inline constexpr std::uint32_t INSTM_ASK_YES_NO_ALL = 356;
inline constexpr std::uint32_t INSTM_CATALOG_FAILED = 5107;
inline constexpr std::uint32_t INSTM_CATALOG_LOADED = 5108;
inline constexpr std::uint32_t INSTM_CATALOG_CANCELLED = 5109;
inline constexpr std::uint32_t INSTM_REQUEST = 5111;
inline constexpr std::uint32_t INSTM_STATUS_TEXT = 5113;
inline constexpr std::uint32_t INSTM_DELETE_ENDED = 5114;
inline constexpr std::uint32_t INSTM_INSTALL_ENDED = 5115;
inline constexpr std::uint32_t INSTM_RESTORE_ENDED = 5116;
inline constexpr std::uint32_t INSTM_START = 5117;  // the window program's own start message
inline constexpr std::uint32_t INSTM_FILE_FETCHED = 5118;
inline constexpr std::uint32_t INSTM_MENU_STATE = 5119;
inline constexpr std::uint32_t INSTM_DESCRIPTION_READY = 5121;
inline constexpr std::uint32_t INSTM_INSERT_DISK = 5124;
inline constexpr std::uint32_t INSTM_DIALOG_READY = 5126;  // a progress dialog to itself
// Command id of the progress dialog's Stop, posted by the engine as a command message.
inline constexpr std::uint32_t CMD_STOP = 602;
// The window system's command message (p1 the command id, p2 0) that carries CMD_STOP.
inline constexpr std::uint32_t kCommandMessage = 0x0006;

// Status text ids of INSTM_STATUS_TEXT.
inline constexpr std::uint32_t STR_TRANSFERRING = 316;
inline constexpr std::uint32_t STR_COMPLETE = 317;
inline constexpr std::uint32_t STR_PROCESSING = 318;
inline constexpr std::uint32_t STR_UNPACKING = 800;

// Answers of a question (request block offset 1030).
inline constexpr std::uint16_t ANSWER_OK = 1;
inline constexpr std::uint16_t ANSWER_CANCEL = 2;
inline constexpr std::uint16_t ANSWER_ABORT = 3;
inline constexpr std::uint16_t ANSWER_RETRY = 4;
inline constexpr std::uint16_t ANSWER_IGNORE = 5;
inline constexpr std::uint16_t ANSWER_YES = 6;
inline constexpr std::uint16_t ANSWER_NO = 7;
inline constexpr std::uint16_t ANSWER_ENTER = 9;
inline constexpr std::uint16_t ANSWER_NONE = 0xFFFF;  // no answer could be obtained
// Answers of the insert-disk request 5124 and the replace question 356.
inline constexpr std::uint16_t ANSWER_DISK_CONTINUE = 5704;
inline constexpr std::uint16_t ANSWER_DISK_CANCEL = 5705;
inline constexpr std::uint16_t ANSWER_REPLACE_YES = 5721;
inline constexpr std::uint16_t ANSWER_REPLACE_YES_TO_ALL = 5722;
inline constexpr std::uint16_t ANSWER_REPLACE_NO = 5723;

// Message-box styles of questions.
inline constexpr std::uint16_t STYLE_OK_INFORMATION_HELP = 8240;
inline constexpr std::uint16_t STYLE_OK_ERROR_HELP = 8256;
inline constexpr std::uint16_t STYLE_RETRY_CANCEL_ERROR_HELP = 8258;
inline constexpr std::uint16_t STYLE_CANCEL_ERROR_HELP = 8262;
inline constexpr std::uint16_t STYLE_RETRY_CANCEL_WARNING_HELP = 0x2022;
inline constexpr std::uint16_t STYLE_OK_CANCEL_INFO_HELP = 8241;

// Names of the shared objects, built from the product prefix.
std::string InstBlockName(std::string_view prefix);       // "\SHAREMEM\INST" + prefix
std::string ComponentBlockName(std::string_view prefix);  // "\SHAREMEM\INSTC" + prefix
std::string StartEventName(std::string_view prefix);      // "\SEM32\" + prefix + "ISTRT.SEM"
std::string AnswerEventName(std::string_view prefix);     // "\SEM32\" + prefix + "IERR.SEM"
// The processing program's file name: prefix + "IPRCS.EXE".
std::string ProcessorProgramName(std::string_view prefix);
// The backup library's file name: prefix + "IRSBK.DLL"; the exit library: prefix + "IEXTS.DLL".
std::string BackupLibraryName(std::string_view prefix);
std::string ExitLibraryName(std::string_view prefix);

}  // namespace installer::shared
