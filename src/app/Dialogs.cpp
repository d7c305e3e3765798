// The Qt side of the program's questions: choosers, message boxes, the text
// input box and the File Type window.
#include "Dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>

#include "FileTypeWindow.h"
#include "formats/Formats.h"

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

constexpr char kAllFiles[] = "All files";

}  // namespace

std::string FormatFilter(const std::vector<std::string_view>& groups) {
  std::string filter;
  for (const FormatGroup& group : ChooserGroups()) {
    if (!groups.empty() && std::find(groups.begin(), groups.end(), group.m_name) == groups.end()) {
      continue;
    }
    std::string patterns;
    for (const std::string& extension : group.m_extensions) {
      patterns += (patterns.empty() ? "*." : " *.") + extension;
    }
    if (patterns.empty()) continue;
    filter += group.m_name + " | " + patterns + "|";
  }
  return filter + kAllFiles + " | *.*";
}

int AllFilesFilter(const std::string& filter) {
  const QStringList filters = QtFilters(filter);
  for (qsizetype i = 0; i < filters.size(); ++i) {
    if (filters[i].startsWith(QLatin1String(kAllFiles))) return static_cast<int>(i + 1);
  }
  return 1;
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

std::vector<std::string> QtDialogs::OpenFiles(const std::string& title,
                                              const std::string& defaultName,
                                              const std::string& filter, int firstShown) {
  const QStringList filters = QtFilters(filter);
  QString selected = SelectedFilter(filters, firstShown);
  const QStringList paths =
      QFileDialog::getOpenFileNames(m_parent, QString::fromStdString(title), ToQtPath(defaultName),
                                    filters.join(QStringLiteral(";;")), &selected);
  std::vector<std::string> chosen;
  for (const QString& path : paths) chosen.push_back(FromQtPath(path));
  return chosen;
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

std::unique_ptr<QFileDialog> ReplacingSaveChooser(QWidget* parent, const std::string& title,
                                                  const std::string& defaultName,
                                                  const std::string& filter, int firstShown) {
  const QStringList filters = QtFilters(filter);
  auto chooser =
      std::make_unique<QFileDialog>(parent, QString::fromStdString(title), ToQtPath(defaultName));
  chooser->setAcceptMode(QFileDialog::AcceptSave);
  chooser->setFileMode(QFileDialog::AnyFile);
  chooser->setNameFilters(filters);
  // A name typed without an extension takes the shown filter's first one, so
  // that the file asked about before it is replaced is the file written.
  QFileDialog* shown = chooser.get();
  const auto takeSuffix = [shown](const QString& nameFilter) {
    // "Tape files (*.tzx *.csw)": "tzx"; "All files (*)": none.
    const QString first = nameFilter.section(QLatin1Char('('), 1)
                              .section(QLatin1Char(')'), 0, 0)
                              .section(QLatin1Char(' '), 0, 0);
    shown->setDefaultSuffix(first.startsWith(QLatin1String("*.")) ? first.mid(2) : QString());
  };
  QObject::connect(chooser.get(), &QFileDialog::filterSelected, chooser.get(), takeSuffix);
  const QString selected = SelectedFilter(filters, firstShown);
  chooser->selectNameFilter(selected);
  takeSuffix(selected);
  return chooser;
}

std::string QtDialogs::SaveFileAskingReplace(const std::string& title,
                                             const std::string& defaultName,
                                             const std::string& filter, int firstShown) {
  const std::unique_ptr<QFileDialog> chooser =
      ReplacingSaveChooser(m_parent, title, defaultName, filter, firstShown);
  if (chooser->exec() != QDialog::Accepted || chooser->selectedFiles().isEmpty()) return {};
  return FromQtPath(chooser->selectedFiles().front());
}

std::string QtDialogs::Folder(const std::string& title, const std::string& start) {
  const QString folder =
      QFileDialog::getExistingDirectory(m_parent, QString::fromStdString(title), ToQtPath(start));
  if (folder.isEmpty()) return {};
  std::string chosen = FromQtPath(folder);
  if (chosen.back() != '/') chosen += '/';
  return chosen;
}

std::optional<DiskSaveChoice> QtDialogs::AskDiskSave(const DiskSaveQuestion& question) {
  return DiskImageDialog::Ask(question, m_parent);
}

void QtDialogs::Message(const std::string& title, const std::string& text) {
  const QString shownTitle = ToDisplay(title);
  const bool warning = shownTitle.contains(QStringLiteral("Error"), Qt::CaseInsensitive) ||
                       shownTitle.contains(QStringLiteral("Warning"), Qt::CaseInsensitive);
  QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information, shownTitle,
                  ToDisplay(text), QMessageBox::Ok, m_parent);
  box.exec();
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
  if (window.exec() != QDialog::Accepted) return FileTypeChoice::Cancel;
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

namespace {

// A question with two answers and Cancel (also Escape and the close box):
// `first` of the accept role is the default, `second` has `secondRole`.
std::unique_ptr<QMessageBox> TwoAnswerBox(QWidget* parent, const std::string& title,
                                          const std::string& text, const QString& first,
                                          const QString& second,
                                          QMessageBox::ButtonRole secondRole) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Question, ToDisplay(title), ToDisplay(text),
                                           QMessageBox::NoButton, parent);
  box->setDefaultButton(box->addButton(first, QMessageBox::AcceptRole));
  box->addButton(second, secondRole);
  box->addButton(QMessageBox::Cancel);
  box->setEscapeButton(QMessageBox::Cancel);
  return box;
}

// Shows `box` and gives the role of the button that closed it (RejectRole
// for Cancel).
QMessageBox::ButtonRole AnswerRole(QMessageBox& box) {
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  return clicked == nullptr ? QMessageBox::RejectRole : box.buttonRole(clicked);
}

}  // namespace

std::unique_ptr<QMessageBox> ClashBox(QWidget* parent, const std::string& title,
                                      const std::string& text) {
  return TwoAnswerBox(parent, title, text, QStringLiteral("&Keep Both (New Names)"),
                      QStringLiteral("&Replace All"), QMessageBox::DestructiveRole);
}

ClashChoice QtDialogs::AskClash(const std::string& title, const std::string& text) {
  switch (AnswerRole(*ClashBox(m_parent, title, text))) {
    case QMessageBox::AcceptRole:
      return ClashChoice::KeepBoth;
    case QMessageBox::DestructiveRole:
      return ClashChoice::ReplaceAll;
    default:
      return ClashChoice::Cancel;
  }
}

std::unique_ptr<QMessageBox> TapeBox(QWidget* parent, const std::string& title,
                                     const std::string& text) {
  return TwoAnswerBox(parent, title, text, QStringLiteral("One &Tape..."),
                      QStringLiteral("One &Recording Each..."), QMessageBox::ActionRole);
}

TapeChoice QtDialogs::AskTape(const std::string& title, const std::string& text) {
  switch (AnswerRole(*TapeBox(m_parent, title, text))) {
    case QMessageBox::AcceptRole:
      return TapeChoice::OneTape;
    case QMessageBox::ActionRole:
      return TapeChoice::EachRecording;
    default:
      return TapeChoice::Cancel;
  }
}

bool QtDialogs::OpenDocument(const std::string& path, std::function<void()> notOpened) {
  // Qt's own service counts xdg-open as a success once it has started, even
  // when it then finds no browser: it is run here and its exit is awaited in
  // the event loop (it may also stay until the browser it started is closed).
  const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (launcher.isEmpty()) return QDesktopServices::openUrl(QUrl::fromLocalFile(ToQtPath(path)));
  QObject* owner =
      m_parent != nullptr ? static_cast<QObject*>(m_parent) : QCoreApplication::instance();
  auto* process = new QProcess(owner);
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  QObject::connect(process, &QProcess::finished, process,
                   [process, notOpened](int code, QProcess::ExitStatus status) {
                     if (status != QProcess::NormalExit || code != 0) notOpened();
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, notOpened](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;
                     notOpened();
                     process->deleteLater();
                   });
  process->start(launcher, {ToQtPath(path)});
  return true;
}

QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) files << url.toLocalFile();
  }
  return files;
}

}  // namespace tavlin
