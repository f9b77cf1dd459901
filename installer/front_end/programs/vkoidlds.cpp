// VKOIDLDS.EXE: the install front end of one product.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "front_end/front_end_main.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  // Only a person at a shell asks for help this way: answer before any window exists.
  if (std::any_of(argv + 1, argv + argc, [](std::string_view a) { return a == "--help"; })) {
    std::fputs(
        "usage: VKOIDLDS.EXE [/1|/2|/3|/4[=DIR]] [/o=KRO|JQ|DRIVE|ZRO] [/a=i|u|r|d] [/p=PRODUCT]\n"
        "                    [/s=SOURCE] [/t=TARGET] [/l1=ERRORLOG] [/l2=HISTORYLOG] [/x]\n"
        "The install front end of one product: it shows a welcome window and information\n"
        "pages, checks whether the product is installed, asks what to do with an installed one\n"
        "and starts the installer. /x runs it without a user. It runs on a Tarvo machine\n"
        "(TARVO_ROOT). '/?' shows the installer's help document.\n",
        stdout);
    return 0;
  }
  const std::vector<std::string> arguments(argv, argv + argc);
  platform::ExitProgram(
      static_cast<std::uint16_t>(installer::front_end::InstallFrontEndMain(arguments)));
}
