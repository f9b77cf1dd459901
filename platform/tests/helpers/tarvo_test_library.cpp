// A library for the loader tests: one entry with the C calling convention.
extern "C" __attribute__((visibility("default"))) int TestDouble(int value) {
  return value * 2;
}
