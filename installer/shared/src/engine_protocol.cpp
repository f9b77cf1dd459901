/*
 * Builds the names of shared memory, semaphores and program files by setting the caller's prefix,
 * unchanged, into fixed patterns. Prefix "ABC" gives "\SHAREMEM\INSTABC" and "ABCIPRCS.EXE";
 * processes find each other's objects only when they use the same prefix.
 */
#include "shared/engine_protocol.h"

namespace installer::shared {

std::string InstBlockName(std::string_view prefix) {
  return std::string("\\SHAREMEM\\INST").append(prefix);
}
std::string ComponentBlockName(std::string_view prefix) {
  return std::string("\\SHAREMEM\\INSTC").append(prefix);
}
std::string StartEventName(std::string_view prefix) {
  return std::string("\\SEM32\\").append(prefix).append("ISTRT.SEM");
}
std::string AnswerEventName(std::string_view prefix) {
  return std::string("\\SEM32\\").append(prefix).append("IERR.SEM");
}
std::string ProcessorProgramName(std::string_view prefix) {
  return std::string(prefix).append("IPRCS.EXE");
}
std::string BackupLibraryName(std::string_view prefix) {
  return std::string(prefix).append("IRSBK.DLL");
}
std::string ExitLibraryName(std::string_view prefix) {
  return std::string(prefix).append("IEXTS.DLL");
}

}  // namespace installer::shared
