// VKOIPRCS.EXE: the processing program.
#include "engine/engine_main.h"

int main(int argc, char** argv) {
  return installer::engine::EngineMain(argc, argv);
}
