#include "first_window_end.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace editor::app::program {

bool FirstWindowEnd::requested() {
  return qEnvironmentVariableIsSet("TARVO_END_AFTER_FIRST_WINDOW");
}

bool FirstWindowEnd::eventFilter(QObject* watched, QEvent* event) {
  if (shown_ || event->type() != QEvent::Show || !watched->isWidgetType())
    return false;
  const auto* widget = static_cast<QWidget*>(watched);
  if (!widget->isWindow())
    return false;
  shown_ = true;
  std::printf("TALVIREN.EXE: first window shown: %s\n", widget->windowTitle().toUtf8().constData());
  std::fflush(stdout);
  // Posted: the window may show before its event loop runs, and a modal window's loop is left as
  // the program's own is.
  QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
  return false;
}

}  // namespace editor::app::program
