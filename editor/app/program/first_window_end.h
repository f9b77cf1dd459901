// A run that only checks that the editor starts: with the environment variable
// TARVO_END_AFTER_FIRST_WINDOW set, the program ends as soon as its first window shows, since no
// one is there to close it.
#pragma once

#include <QObject>

namespace editor::app::program {

class FirstWindowEnd : public QObject {
 public:
  // True when the environment asks for such a run.
  static bool requested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool shown_ = false;
};

}  // namespace editor::app::program
