// The Qt side of the program's questions: choosers, message boxes, the text
// input box and the File Type window.
#include "Dialogs.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringDecoder>
#include <QUrl>

#include "FileTypeWindow.h"

namespace tavlin {

QString ToDisplay(const std::string& text) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString shown = utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  if (utf8.hasError())
    shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  shown.remove(QLatin1Char('\r'));
  return shown;
}

std::string FromQtPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

QString ToQtPath(const std::string& path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

QStringList QtFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1].trimmed();
    if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    filters << QStringLiteral("%1 (%2)").arg(parts[i].trimmed(), pattern);
  }
  return filters;
}

namespace {

QString SelectedFilter(const QStringList& filters, int firstShown) {
  if (firstShown >= 1 && firstShown <= filters.size()) return filters[firstShown - 1];
  return filters.isEmpty() ? QString() : filters.front();
}

}  // namespace

std::string QtDialogs::OpenFile(const std::string& title, const std::string& defaultName,
                                const std::string& filter, int firstShown) {
  const QStringList filters = QtFilters(filter);
  QString selected = SelectedFilter(filters, firstShown);
  const QString path =
      QFileDialog::getOpenFileName(m_parent, QString::fromStdString(title), ToQtPath(defaultName),
                                   filters.join(QStringLiteral(";;")), &selected);
  return FromQtPath(path);
}

std::string QtDialogs::SaveFile(const std::string& title, const std::string& defaultName,
                                const std::string& filter, int firstShown) {
  const QStringList filters = QtFilters(filter);
  QString selected = SelectedFilter(filters, firstShown);
  // The save replaces an existing file as a whole, without asking.
  const QString path = QFileDialog::getSaveFileName(
      m_parent, QString::fromStdString(title), ToQtPath(defaultName),
      filters.join(QStringLiteral(";;")), &selected, QFileDialog::DontConfirmOverwrite);
  return FromQtPath(path);
}

std::string QtDialogs::Folder(const std::string& title, const std::string& start) {
  const QString folder =
      QFileDialog::getExistingDirectory(m_parent, QString::fromStdString(title), ToQtPath(start));
  if (folder.isEmpty()) return {};
  std::string chosen = FromQtPath(folder);
  if (chosen.back() != '/') chosen += '/';
  return chosen;
}

void QtDialogs::Message(const std::string& title, const std::string& text) {
  QMessageBox::information(m_parent, ToDisplay(title), ToDisplay(text), QMessageBox::Ok);
}

bool QtDialogs::YesNo(const std::string& title, const std::string& text) {
  return QMessageBox::question(m_parent, ToDisplay(title), ToDisplay(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<std::string> QtDialogs::InputText(const std::string& title, const std::string& prompt,
                                                const std::string& defaultText) {
  bool ok = false;
  const QString answer = QInputDialog::getText(m_parent, ToDisplay(title), ToDisplay(prompt),
                                               QLineEdit::Normal, ToDisplay(defaultText), &ok);
  if (!ok) return std::nullopt;
  // One byte per character, as the TI keeps its names.
  return answer.toLatin1().toStdString();
}

FileTypeChoice QtDialogs::AskFileType() {
  FileTypeWindow window(m_parent);
  window.exec();
  return window.Choice();
}

UnsavedChoice QtDialogs::AskUnsaved(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Warning, ToDisplay(title), ToDisplay(text), QMessageBox::NoButton,
                  m_parent);
  QPushButton* save = box.addButton(QStringLiteral("&Save All..."), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(QStringLiteral("&Discard"), QMessageBox::DestructiveRole);
  box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(save);
  box.exec();
  if (box.clickedButton() == save) return UnsavedChoice::SaveAll;
  if (box.clickedButton() == discard) return UnsavedChoice::Discard;
  return UnsavedChoice::Cancel;
}

bool QtDialogs::OpenDocument(const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(ToQtPath(path)));
}

}  // namespace tavlin
