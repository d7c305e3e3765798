// The Listing window.

#include "ListingWindow.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>

#include "DesignLayout.h"
#include "FontFit.h"
#include "WindowPlacement.h"
#include "session/Session.h"
#include "viewer/Cp1252.h"
#include "viewer/Listing.h"

namespace tavlin {

namespace {

QString Display(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), utf8.size());
}

}  // namespace

QString ListingWindow::ListingFamily() {
  // The system's fixed font is not always fixed-pitch (Noto Sans Mono is not,
  // to Qt), so a known face comes first.
  const QStringList installed = QFontDatabase::families();
  for (const char* name : kListingFamilies) {
    const QString family = QString::fromLatin1(name);
    if (installed.contains(family) && QFontDatabase::isFixedPitch(family)) return family;
  }
  return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QFont ListingWindow::ListingFont() {
  QFont font(ListingFamily(), kListingPointSize);
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

ListingWindow::ListingWindow(Session& session, QWidget* parent, Preferences* preferences)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint),
      m_session(session) {
  setWindowTitle(QStringLiteral("Tavlin - TI BASIC Source"));
  setFixedSize(kClientWidth, kClientHeight);
  move(kScreenPosition);

  m_header = new QPlainTextEdit(this);
  m_header->setGeometry(10, 10, 400, 72);
  m_header->setReadOnly(true);
  m_header->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_header->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_header->setPlainText(Display(Cp1252ToDisplay(session.m_listing.m_header)));
  m_header->setToolTip(QStringLiteral("The FIAD's name, its size and the program's addresses."));

  m_rawData = new QPushButton(QStringLiteral("&Raw Data"), this);
  m_rawData->setGeometry(420, 10, 75, 25);
  m_rawData->setAutoDefault(false);
  m_rawData->setToolTip(QStringLiteral("Show every byte of the file in hex and as characters."));
  connect(m_rawData, &QPushButton::clicked, this, &ListingWindow::ShowRawDataDump);

  m_listing = new QPlainTextEdit(this);
  m_listing->setGeometry(10, 90, 480, 500);
  m_listing->setReadOnly(true);
  m_listing->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_listing->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_listing->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_listing->setFont(ListingFont());
  m_listing->setPlainText(Display(ListingDisplayText(session.m_listing)));
  m_listing->setToolTip(QStringLiteral("The program as the computer lists it."));
  FitToFont(this);
  MakeResizable(this, {{m_header, kWidens}, {m_rawData, kKeepsRight}, {m_listing, kGrows}});
  RememberPlacement(this, preferences, QStringLiteral("listing"));
}

ListingWindow::~ListingWindow() {
  Finish();
}

void ListingWindow::Run(Session& session, int slot, QWidget* parent, Preferences* preferences) {
  session.m_listing.m_textOnlyMode = false;
  if (ShowBasicListing(session.m_listing, session.m_fiads, ListingWorkBuffer(session.m_tape),
                       slot) == ListingKind::kNothing) {
    return;
  }
  ListingWindow window(session, parent, preferences);
  window.setWindowModality(Qt::ApplicationModal);
  window.exec();
}

void ListingWindow::ShowRawDataDump() {
  ShowRawData(m_session.m_listing, ListingWorkBuffer(m_session.m_tape));
  m_listing->setPlainText(Display(ListingDisplayText(m_session.m_listing)));
}

void ListingWindow::done(int result) {
  Finish();
  QDialog::done(result);
}

void ListingWindow::closeEvent(QCloseEvent* event) {
  Finish();
  QDialog::closeEvent(event);
}

// The window keeps the FIAD's bytes in the work buffer for Raw Data until it
// closes; then the buffer is cleared for the tape layer.
void ListingWindow::Finish() {
  if (m_finished) return;
  m_finished = true;
  FinishListing(m_session.m_listing, ListingWorkBuffer(m_session.m_tape));
}

}  // namespace tavlin
