// A library for the loader and process tests: entries with the C calling convention.
#include "platform/process.h"

extern "C" __attribute__((visibility("default"))) int TestDouble(int value) {
  return value * 2;
}

// Opens and closes a must-complete section, as a library of the installer does when it sets an
// installer variable.
extern "C" __attribute__((visibility("default"))) void TestPassSection() {
  platform::MustCompleteSection section;
}
