// The help table of the window program: a panel of extended help per window with the panels of
// its controls, then one entry per message number (a message box carries its number as its
// window id, so its Help button finds the message's panel).
#include <algorithm>
#include <array>
#include <initializer_list>

#include "window/help.h"

namespace installer::window {

namespace {

using platform::res::HelpControlPanel;
using platform::res::HelpTable;
using platform::res::HelpTableEntry;

// Controls are listed per window because the same id can need different panels: control 2 has
// panel 5030 in window 400 but 5038 in window 407.
HelpTableEntry Window(std::uint16_t id, std::uint16_t panel,
                      std::initializer_list<HelpControlPanel> controls) {
  return HelpTableEntry{id, panel, std::vector<HelpControlPanel>(controls)};
}

// Both ends are included, 139 numbers in all. The window ids in BuildTable lie outside this range,
// so no id appears twice in the table; a new window needs an id outside it too.
constexpr std::uint16_t kFirstMessage = 100;
constexpr std::uint16_t kLastMessage = 238;
// These numbers get no entry at all, though a panel of the same number can be in use: 139 is
// listed here, yet window 423 has panel 139. The array size is written out, so a longer list does
// not compile until it is raised, while a shorter one is padded with zeros, which match no number
// in the range.
constexpr std::array<std::uint16_t, 9> kMessagesWithoutEntry = {139, 146, 194, 202, 217,
                                                                228, 229, 230, 231};
// These get an entry with panel 0. No number is in both lists; if one were, it would get no entry,
// as BuildTable tests the other list first.
constexpr std::array<std::uint16_t, 28> kMessagesWithoutPanel = {
    100, 101, 102, 103, 104, 105, 106, 108, 109, 110, 117, 118, 119, 120,
    121, 122, 123, 126, 135, 136, 143, 154, 164, 170, 179, 182, 221, 222};

template <std::size_t N>
bool Contains(const std::array<std::uint16_t, N>& list, std::uint16_t value) {
  // A plain scan, so the lists need no order.
  return std::find(list.begin(), list.end(), value) != list.end();
}

HelpTable BuildTable() {
  HelpTable table;
  // This assignment replaces the whole list, so it has to come before the loop that appends the
  // messages. Several controls can share a panel, as 953, 954 and 955 do with 5082, and a control
  // can repeat its window's own panel, as control 3 of window 567 does with 5028.
  table.entries = {
      Window(567, 5028,
             {{3, 5028},     {300, 5100},   {350, 5101},   {351, 5102}, {352, 5103}, {353, 5104},
              {302, 5004},   {370, 5005},   {371, 5006},   {372, 5007}, {301, 5008}, {360, 5009},
              {361, 5010},   {362, 5011},   {363, 5012},   {304, 5016}, {394, 5017}, {395, 5018},
              {396, 5019},   {398, 5020},   {399, 5021},   {397, 5059}, {305, 5022}, {380, 5023},
              {32788, 5024}, {32786, 5025}, {32787, 5026}, {384, 5027}}),
      Window(409, 5080,
             {{1101, 5081},
              {953, 5082},
              {954, 5082},
              {955, 5082},
              {1104, 5083},
              {1105, 5084},
              {956, 5085},
              {957, 5030},
              {958, 5065}}),
      Window(415, 5090,
             {{1101, 5091},
              {1104, 5092},
              {1105, 5093},
              {1107, 5094},
              {956, 5095},
              {957, 5030},
              {958, 5065}}),
      Window(5500, 5071,
             {{258, 5072},
              {260, 5073},
              {266, 5074},
              {264, 5075},
              {1, 5076},
              {5501, 5077},
              {2, 5030},
              {5502, 5065}}),
      Window(417, 5130, {{5703, 5131}, {5704, 5132}, {5705, 5030}, {5706, 5065}}),
      Window(423, 139, {{5721, 139}, {5723, 139}, {5722, 139}, {5724, 5065}}),
      Window(408, 5035,
             {{1, 5060}, {854, 5065}, {866, 5066}, {867, 5066}, {868, 5066}, {855, 5067}}),
      Window(416, 5068,
             {{1, 5060},
              {854, 5065},
              {866, 5066},
              {867, 5066},
              {868, 5066},
              {861, 5069},
              {855, 5070}}),
      Window(5600, 5110, {{5605, 5112}, {1, 5113}, {5604, 5065}, {5603, 5111}}),
      Window(407, 5036, {{753, 5037}, {2, 5038}, {803, 5033}, {1, 5034}, {802, 5065}}),
      Window(400, 5039, {{390, 5014}, {391, 5015}, {1, 5040}, {2, 5030}, {456, 5065}}),
      Window(402, 5041, {{2, 5030}, {1, 5042}, {551, 5043}, {552, 5065}}),
      Window(
          401, 5044,
          {{515, 5045}, {516, 5045}, {517, 5045}, {504, 5048}, {1, 5049}, {2, 5030}, {503, 5065}}),
      Window(412, 5061,
             {{515, 5045},
              {516, 5045},
              {517, 5045},
              {504, 5048},
              {1, 5049},
              {521, 5063},
              {507, 5180},
              {508, 5031},
              {510, 5032},
              {2, 5030},
              {503, 5065}}),
      Window(413, 5062,
             {{515, 5066},
              {516, 5066},
              {517, 5066},
              {504, 5048},
              {1, 5049},
              {521, 5063},
              {507, 5180},
              {508, 5031},
              {510, 5032},
              {2, 5030},
              {503, 5065}}),
      Window(403, 5053, {{602, 5058}, {16, 5065}}),
      Window(418, 5114, {{602, 5115}, {16, 5065}}),
      Window(411, 5050, {{390, 5014}, {709, 5051}, {1, 5052}, {2, 5030}, {456, 5065}}),
      Window(421, 5140, {{521, 5141}, {390, 5014}, {709, 5051}, {1, 5052}, {2, 5030}, {456, 5065}}),
      Window(405, 5054, {{1, 5055}, {2, 5030}, {707, 5065}}),
      Window(422, 5150, {{721, 5151}, {1, 5055}, {2, 5030}, {707, 5065}}),
      Window(410, 5056, {{1009, 5160}, {1, 5057}, {2, 5030}, {1007, 5065}}),
      Window(419, 5170,
             {{1015, 5171},
              {1016, 5031},
              {1017, 5032},
              {1009, 5160},
              {1, 5057},
              {2, 5030},
              {1007, 5065}}),
      Window(332, 5064, {{1000, 5064}, {1022, 5030}, {1023, 5065}}),
  };
  // Of the 139 numbers 9 are skipped and 130 get an entry, 28 of them with panel 0: 107 becomes
  // {107, 107}, 108 becomes {108, 0} and 139 adds nothing.
  for (std::uint16_t message = kFirstMessage; message <= kLastMessage; ++message) {
    if (Contains(kMessagesWithoutEntry, message))
      continue;
    const bool noPanel = Contains(kMessagesWithoutPanel, message);
    // The typed zero keeps the conditional a 16-bit value; a plain 0 would make it an int, which
    // the braces refuse to narrow.
    table.entries.push_back(HelpTableEntry{message, noPanel ? std::uint16_t{0} : message, {}});
  }
  return table;
}

}  // namespace

const HelpTable& InstallerHelpTable() {
  // Built on the first call and kept until the program ends, so callers can hold on to the
  // reference.
  static const HelpTable table = BuildTable();
  return table;
}

}  // namespace installer::window
