// The code-card reader as the User Name page sees it. The reader itself (the outside library, its
// thread) comes with its own module, which installs a factory; without one the page has no reader.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace editor::app::windows {

// Receives each card's data on the reader's thread.
class CardDataListener {
 public:
  virtual ~CardDataListener() = default;
  virtual void cardData(std::string_view data) { (void)data; }
};

class CardReader {
 public:
  virtual ~CardReader() = default;
  virtual bool open(std::uint16_t mode) = 0;
  virtual bool close() = 0;
  virtual bool startReading(std::uint16_t readMode, CardDataListener& listener) = 0;
  // Once it returns, the listener hears nothing more.
  virtual bool stopReading() = 0;
  // The data of record `recordId` as hexadecimal digits and a final NUL; false (empty) when the
  // card has no such record.
  virtual bool extractRecord(std::string_view data, std::uint8_t recordId,
                             std::string& out) const = 0;
};

// The thread function of a reader: reads cards and hands them to the listener until stopped.
class CardReadTask {
 public:
  virtual ~CardReadTask() = default;
  virtual void run() = 0;
};

using CardReaderFactory = std::function<std::unique_ptr<CardReader>()>;
// Returns the factory it replaces; an empty factory means no reader.
CardReaderFactory SetCardReaderFactory(CardReaderFactory factory);
std::unique_ptr<CardReader> MakeCardReader();

}  // namespace editor::app::windows
