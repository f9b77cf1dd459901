// VKOINSTS.EXE: the installer window program.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "window_program/inst_main.h"

// Answers a request for the usage text or hands the whole run to InstMain. The arguments are
// scanned first, and a hit prints the text to standard output and ends with 0, so that neither
// InstMain nor anything it sets up is reached. Otherwise the arguments are copied into strings,
// InstMain runs to its end, and its result leaves the process through ExitProgram rather than
// through a return from main.
int main(int argc, char** argv) {
  // Only a person at a shell asks with "--help": answer before any window or shared object
  // exists. "-?" and "/?" are the installer's own requests for its help document.
  const auto asksForUsage = [](std::string_view a) { return a == "--help"; };
  // The scan starts after the program name and takes "--help" at any position, so "/A=I --help"
  // prints the text and installs nothing. The match is exact: "--HELP" goes on to InstMain like
  // other arguments.
  if (std::any_of(argv + 1, argv + argc, asksForUsage)) {
    std::fputs(
        "usage: VKOINSTS.EXE [options]\n"
        "The installer window program: it lists the products of the current catalog and the\n"
        "installed products and installs, updates, restores and deletes them through the\n"
        "processing program VKOIPRCS.EXE. It runs on a Tarvo machine (TARVO_ROOT); only one copy\n"
        "runs at a time. Options begin with '/' or '-'; names are not case-sensitive.\n"
        "\n"
        "  /S=JQ|KRO|ZRO|DRIVE  source of the catalog and packages (also /O=...)\n"
        "  /S:DIRECTORY         directory the packages are read from\n"
        "  /C=[X:]CATALOG       catalog to open first; X is the host session or the drive\n"
        "  /A=I|U|UI|D|R        run without a user: install, update, update else install,\n"
        "                       delete or restore the product of /P\n"
        "  /P=PRODUCT           the product for /A, as the catalog names it\n"
        "  /R=FILE, /F=FILE     response file with the answers of the dialogs (components,\n"
        "                       directories, CFGUPDATE, OVERWRITE, SAVEBACKUP, DELETEBACKUP)\n"
        "  /G=DIRECTORY         directory of the files a response file includes\n"
        "  /X                   non-interactive: nothing is asked or shown; a missing answer is\n"
        "                       written to the error log and ends the run\n"
        "  /NMSG                no end messages\n"
        "  /L=X,Y               window position\n"
        "  /L1=FILE, /L2=FILE   error log, history log; /L3 to /L5 the detail logs\n"
        "  /T=DIRECTORY         target directory of the product\n"
        "  /TU=FILE             CONFIG.SYS to update\n"
        "  /?, -?               show the installer's help document (--help: this text)\n"
        "\n"
        "The program ends with the result of the run: 0 when it succeeded (a Tarvo starter sees\n"
        "the full 16-bit result; a shell sees 0 only for success).\n",
        stdout);
    return 0;
  }
  // The program name stays as element 0, so the options begin at index 1.
  const std::vector<std::string> arguments(argv, argv + argc);
  platform::ExitProgram(installer::window_program::InstMain(arguments));
}
