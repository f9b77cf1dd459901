// Receiving a file from a host through the terminal emulator's interface: for JQ and KRO hosts
// (`ReceiveFromHost`) and ZRO hosts (`ReceiveFromZroHost`). Each transfer resets the session, sets
// its parameters, connects and reserves it, sends the clear key, disconnects, receives (repeating
// while the host is busy), reconnects after a complete transfer and resets the session again.
//
// The waits between the emulator calls are fixed (500 ms between connect and reserve tries, 200 ms
// between disconnect tries, 100 ms before the receive, 3 s between repeats of a busy receive).
// A test may set the environment variable TARVO_HOST_WAIT_MS to a number of milliseconds that
// every one of these waits lasts instead. A caller that may be told to stop passes its stop token:
// a stop ends the waits at once, and no further try is made.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/engine_main.h"
#include "engine/file_fetch.h"
#include "shared/request_block.h"

namespace installer::engine {

// The emulator's code for a complete transfer.
inline constexpr std::uint16_t kTransferComplete = 3;
// The transfer text and the code-page values have fixed fields (604 and 10 bytes).
inline constexpr std::size_t kTransferTextLimit = 603;
inline constexpr std::size_t kCodePageLimit = 9;

// Loads the emulator's interface unless the installer block names a drive or LAN source, which
// needs none; 0 when the entry is there.
std::uint16_t LoadHostInterface(const shared::InstBlock& block);
// Action 11: loads the interface again and resets the session when it is there.
void RegisterHostActions(ActionHandlers& table);

// 0 or a message number. A transfer that does not complete leaves its code in `questions`.
std::uint16_t ReceiveFromHost(shared::QuestionState& questions, std::string_view localPath,
                              std::string_view hostFile, std::string_view session,
                              std::uint16_t sourceType, FetchKind kind);
std::uint16_t ReceiveFromZroHost(shared::QuestionState& questions, std::string_view localPath,
                                 std::string_view hostFile, std::string_view session,
                                 FetchKind kind);
// As above for a caller that keeps the system's country code itself (asked once per process).
std::uint16_t ReceiveFromHost(shared::QuestionState& questions, std::string_view localPath,
                              std::string_view hostFile, std::string_view session,
                              std::uint16_t sourceType, FetchKind kind, std::uint16_t country,
                              std::stop_token stop = {});
std::uint16_t ReceiveFromZroHost(shared::QuestionState& questions, std::string_view localPath,
                                 std::string_view hostFile, std::string_view session,
                                 FetchKind kind, std::uint16_t country, std::stop_token stop = {});

// Resets the session (function 21); the code is not looked at.
void ResetHostSession();
// 0, 111 (parameters refused) or the result of ConnectHostSession.
std::uint16_t OpenHostSession(std::uint16_t sourceType, std::string_view session,
                              std::stop_token stop = {});
// 0, 153 (the session cannot be reserved) or the message of the connect code.
std::uint16_t ConnectHostSession(std::string_view session, std::stop_token stop = {});
// Sends the clear key unless the installer variable VKOICLEARHOST says NO.
void ClearHostScreen(std::uint16_t sourceType);
// 0 or a message number; a code other than a complete transfer goes to `questions`.
std::uint16_t RunHostTransfer(shared::QuestionState& questions, std::string_view localPath,
                              std::string_view session, std::string_view hostFile,
                              std::string_view options, std::uint16_t sourceType,
                              std::stop_token stop = {});

// The session parameters of the source type, with the time-out digit of VKOITIMEOUT.
std::string SessionParameters(std::uint16_t sourceType);

// Local path, session, host file and options as the receive function takes them; nullopt when the
// text would not fit its field.
std::optional<std::string> BuildTransferString(std::string_view localPath, std::string_view session,
                                               std::string_view hostFile, std::string_view options);

// The host's and the PC's code page as the environment gives them.
struct HostCodePages {
  std::string host = "037";
  bool hostGiven = false;
  std::string pc;
};
// nullopt when a value does not fit its field.
std::optional<HostCodePages> ReadHostCodePages();

// The receive options of a JQ (1) or KRO (2) host and of a ZRO host.
std::string HostReceiveOptions(std::uint16_t sourceType, FetchKind kind, std::uint16_t country,
                               const HostCodePages& codePages);
struct ZroName {
  std::string library;
  std::string sublibrary;
  std::string hostFile;  // member, blank, type
};
ZroName SplitZroName(std::string_view name);
std::string ZroReceiveOptions(const ZroName& name, FetchKind kind, std::uint16_t country,
                              const HostCodePages& codePages);

// Whether a session name or a host file can be handed to the emulator: the forms of the
// transfer text leave no room for a blank, an option bracket or a control character where the
// host type does not take one.
bool IsSessionName(std::string_view session);
bool IsHostFileName(std::uint16_t sourceType, std::string_view hostFile);
bool IsZroName(const ZroName& name);

// The message of an emulator code, and the emulator code of a ZRO completion code.
std::uint16_t TransferErrorMessage(std::uint16_t code);
std::uint16_t MapHostTransferCode(std::uint16_t zroCode);

}  // namespace installer::engine
