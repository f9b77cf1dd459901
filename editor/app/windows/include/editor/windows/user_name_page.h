// The User Name page: the user's name, password (typed twice), administrator flag and code card.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "editor/user_object.h"
#include "editor/windows/canvas.h"
#include "editor/windows/card_reader.h"
#include "editor/windows/user_notebook.h"

class QRadioButton;

namespace editor::app::windows {

class UserNamePage : public Canvas, public UserNotebookPage, public CardDataListener {
 public:
  // Mode of the reader's open and of its reads, and the card record that holds the card code.
  static constexpr std::uint16_t kReaderOpenMode = 0x20;
  static constexpr std::uint16_t kReadMode = 2;
  static constexpr std::uint8_t kCardCodeRecord = 2;

  UserNamePage(QWidget* holder, UserNameTaken nameTaken);
  ~UserNamePage() override;

  void fill(UserObject* user) override;
  bool validate() override;
  void store() override;
  bool command(ResourceId commandId) override;
  // On the reader's thread.
  void cardData(std::string_view cardBytes) override;

  std::string pendingCardCode() const;

 private:
  std::string typedPassword(ResourceId fieldId) const;
  bool refuse(ResourceId textId);

  UserObject* user_ = nullptr;
  UserNameTaken nameTaken_;
  mutable std::mutex cardLock_;
  std::string pendingCardCode_;        // guarded by cardLock_
  QRadioButton* newButton_ = nullptr;  // touched by the reader's thread only through posts
  std::unique_ptr<CardReader> reader_;
};

}  // namespace editor::app::windows
