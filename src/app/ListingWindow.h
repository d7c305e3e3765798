#pragma once
// The "Tavlin - TI BASIC Source" window of the View button: a header box that
// names the FIAD and the program's addresses, the listing in a fixed-pitch
// font, and a Raw Data button that replaces the listing by the hex and
// character dump. While it is open the main window does not respond. It opens
// at its drawn size and grows: the listing takes the room.

#include <array>

#include <QDialog>
#include <QPoint>

class QPlainTextEdit;
class QPushButton;

namespace tavlin {

struct Session;
class Preferences;

class ListingWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 502;
  static constexpr int kClientHeight = 604;
  static constexpr QPoint kScreenPosition{265, 231};

  // Shows the listing that ShowBasicListing left in the session. Closing the
  // window ends the listing: the work buffer is cleared.
  // With `preferences` it opens at the size and place it last had.
  explicit ListingWindow(Session& session, QWidget* parent = nullptr,
                         Preferences* preferences = nullptr);
  ~ListingWindow() override;

  // The View command: lists the FIAD in `slot` and runs the window modally
  // until the user closes it. Nothing happens for a free slot.
  static void Run(Session& session, int slot, QWidget* parent, Preferences* preferences = nullptr);

  // The listing's faces in order of preference; the first one installed that
  // the font database calls fixed-pitch is used, else the system's fixed font.
  static constexpr std::array<const char*, 6> kListingFamilies = {
      "Courier",         "Courier New", "DejaVu Sans Mono",
      "Liberation Mono", "Noto Mono",   "Nimbus Mono PS"};
  static constexpr int kListingPointSize = 8;
  static QString ListingFamily();
  static QFont ListingFont();

  QPlainTextEdit* HeaderBox() const { return m_header; }
  QPushButton* RawDataButton() const { return m_rawData; }
  QPlainTextEdit* ListingBox() const { return m_listing; }

  void done(int result) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowRawDataDump();
  void Finish();

  Session& m_session;
  bool m_finished = false;
  QPlainTextEdit* m_header;
  QPushButton* m_rawData;
  QPlainTextEdit* m_listing;
};

}  // namespace tavlin
