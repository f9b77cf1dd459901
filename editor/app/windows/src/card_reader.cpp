/*
 * Keeps one replaceable factory for the whole program; setting a factory returns the previous one,
 * and without a factory MakeCardReader returns null.
 */
#include "editor/windows/card_reader.h"

#include <utility>

namespace editor::app::windows {
namespace {
CardReaderFactory& Factory() {
  static CardReaderFactory factory;
  return factory;
}
}  // namespace

CardReaderFactory SetCardReaderFactory(CardReaderFactory factory) {
  return std::exchange(Factory(), std::move(factory));
}

std::unique_ptr<CardReader> MakeCardReader() {
  return Factory() ? Factory()() : nullptr;
}

}  // namespace editor::app::windows
