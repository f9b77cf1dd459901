/*
 * Displays one help panel, or an index of all panels, in a top-level window with a bold heading
 * above a text browser. Both views replace the previous content and bring the window to the front.
 * A click on an index entry goes out through the callback given at construction, and the owner
 * decides what to show next.
 */
#include "platform/help/help_window.h"

#include <QLabel>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/nls.h"

namespace platform::help {
namespace {

QString FromCodePage(std::string_view text) {
  return QString::fromStdString(nls::ToUtf8(text));
}

}  // namespace

HelpWindow::HelpWindow(const std::string& title, std::function<void(std::uint16_t)> choose)
    : QWidget(nullptr, Qt::Window) {
  setWindowTitle(FromCodePage(title));
  resize(480, 360);
  heading_ = new QLabel(this);
  QFont font = heading_->font();
  font.setBold(true);
  heading_->setFont(font);
  heading_->setWordWrap(true);
  body_ = new QTextBrowser(this);
  // Keeps the browser from trying to load "panel:5039" itself; the click still arrives as
  // anchorClicked.
  body_->setOpenLinks(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading_);
  layout->addWidget(body_);
  connect(body_, &QTextBrowser::anchorClicked, this, [choose](const QUrl& url) {
    bool ok = false;
    // For "panel:5039" the path is the part after the colon, so this yields 5039.
    const unsigned panel = url.path().toUInt(&ok);
    if (ok && panel <= 0xFFFF)
      choose(static_cast<std::uint16_t>(panel));
  });
}

void HelpWindow::showPanel(const HelpPanel& panel) {
  shownPanel_ = panel.id;
  heading_->setText(FromCodePage(panel.title));
  QString html;
  for (const std::string& paragraph : panel.paragraphs)
    html += "<p>" + FromCodePage(paragraph).toHtmlEscaped() + "</p>";
  body_->setHtml(html);
  show();
  raise();
}

void HelpWindow::showIndex(const HelpFile& file) {
  shownPanel_ = 0;
  heading_->setText(QStringLiteral("Help index"));
  QString html;
  for (const HelpPanel& panel : file.panels) {
    // The title is put in last, so a "%1" inside it is not taken for a placeholder, and it is
    // escaped so that "<" shows as text.
    html += QString("<p><a href=\"panel:%1\">%2</a></p>")
                .arg(panel.id)
                .arg(FromCodePage(panel.title).toHtmlEscaped());
  }
  body_->setHtml(html);
  show();
  raise();
}

QString HelpWindow::heading() const {
  return heading_->text();
}

QString HelpWindow::text() const {
  return body_->toPlainText();
}

}  // namespace platform::help
