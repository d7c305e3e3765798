#include "DiskImageDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Dialogs.h"
#include "disk/DiskEdit.h"
#include "disk/DiskFile.h"
#include "disk/DiskGeometry.h"

namespace tavlin {

DiskImageDialog::DiskImageDialog(const DiskSaveQuestion& question, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Tavlin - Save to Disk Image"));
  auto* layout = new QVBoxLayout(this);
  const QString image = ToDisplay(question.m_imageName);
  layout->addWidget(new QLabel(
      question.m_imageExists
          ? QStringLiteral("The FIADs are added to the files of the disk image %1.").arg(image)
          : QStringLiteral("A new disk image %1 is made.").arg(image)));

  auto* which = new QGroupBox(QStringLiteral("FIADs"));
  auto* whichLayout = new QVBoxLayout(which);
  m_selected = new QRadioButton(
      question.m_selected.empty()
          ? QStringLiteral("The selected FIAD (none is selected)")
          : (question.m_selectedCount > 1
                 ? QStringLiteral("The %1 selected FIADs, %2")
                       .arg(question.m_selectedCount)
                       .arg(ToDisplay(question.m_selected))
                 : QStringLiteral("The selected FIAD, %1").arg(ToDisplay(question.m_selected))));
  m_all =
      new QRadioButton(question.m_fiadCount == 1
                           ? QStringLiteral("The one FIAD of the list")
                           : QStringLiteral("All %1 FIADs of the list").arg(question.m_fiadCount));
  m_selected->setEnabled(!question.m_selected.empty());
  (question.m_selected.empty() ? m_all : m_selected)->setChecked(true);
  whichLayout->addWidget(m_selected);
  whichLayout->addWidget(m_all);
  layout->addWidget(which);

  if (!question.m_imageExists) {
    auto* disk = new QGroupBox(QStringLiteral("New disk"));
    auto* form = new QFormLayout(disk);
    m_geometry = new QComboBox;
    for (const DiskGeometry& geometry : DiskGeometries()) {
      const std::string text = GeometryText(geometry.m_sides, geometry.m_tracksPerSide,
                                            geometry.m_sectorsPerTrack, geometry.m_density) +
                               ", " + std::to_string(geometry.Bytes() / 1024) + " KiB";
      m_geometry->addItem(
          ToDisplay(text),
          QString::fromUtf8(geometry.m_name.data(), static_cast<int>(geometry.m_name.size())));
    }
    m_geometry->setCurrentIndex(m_geometry->findData(QString::fromUtf8(
        DefaultGeometry().m_name.data(), static_cast<int>(DefaultGeometry().m_name.size()))));
    form->addRow(QStringLiteral("&Geometry:"), m_geometry);
    m_volume = new QLineEdit(ToDisplay(question.m_volume));
    m_volume->setMaxLength(10);
    form->addRow(QStringLiteral("&Volume name:"), m_volume);
    layout->addWidget(disk);
    connect(m_volume, &QLineEdit::textChanged, this, &DiskImageDialog::CheckVolume);
  }

  m_replace = new QCheckBox(QStringLiteral("&Replace files of the same name on the disk"));
  m_replace->setVisible(question.m_imageExists);
  layout->addWidget(m_replace);
  m_problem = new QLabel;
  m_problem->setWordWrap(true);
  m_problem->setVisible(false);
  layout->addWidget(m_problem);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  m_ok = buttons->button(QDialogButtonBox::Ok);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  CheckVolume();
}

void DiskImageDialog::CheckVolume() {
  const std::string problem = m_volume ? TiNameProblem(m_volume->text().toStdString()) : "";
  m_problem->setText(ToDisplay("The volume name: " + problem + "."));
  m_problem->setVisible(!problem.empty());
  m_ok->setEnabled(problem.empty());
}

DiskSaveChoice DiskImageDialog::Choice() const {
  DiskSaveChoice choice;
  choice.m_all = m_all->isChecked();
  if (m_geometry) choice.m_geometry = m_geometry->currentData().toString().toStdString();
  if (m_volume) choice.m_volume = m_volume->text().toStdString();
  choice.m_replace = m_replace->isChecked();
  return choice;
}

std::optional<DiskSaveChoice> DiskImageDialog::Ask(const DiskSaveQuestion& question,
                                                   QWidget* parent) {
  DiskImageDialog dialog(question, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Choice();
}

}  // namespace tavlin
