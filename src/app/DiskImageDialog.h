#pragma once
// File > Save to Disk Image: which FIADs go onto the chosen image, and for an
// image that is not there yet the geometry and volume name of the new disk.
// The question and its answer are plain values, so the program's Dialogs can
// be scripted by the tests.

#include <QDialog>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tavlin {

struct DiskSaveQuestion {
  std::string m_imageName;     // the chosen file's name, without its folder
  bool m_imageExists = false;  // the files are added to it; else a new disk is made
  std::string m_selected;      // the selected FIADs' names ("A, B and C"), empty when none
  int m_fiadCount = 0;         // the FIADs in the list
  std::string m_volume;        // the volume name offered for a new disk
  int m_selectedCount = 1;     // how many FIADs m_selected names
};

struct DiskSaveChoice {
  bool m_all = true;       // every FIAD of the list, or the selected one
  std::string m_geometry;  // a new disk's geometry (DiskGeometry::m_name)
  std::string m_volume;    // a new disk's volume name
  bool m_replace = false;  // files of the same name on the disk are replaced
};

class DiskImageDialog : public QDialog {
  Q_OBJECT

 public:
  explicit DiskImageDialog(const DiskSaveQuestion& question, QWidget* parent = nullptr);

  // Asks modally; nothing when it was cancelled.
  static std::optional<DiskSaveChoice> Ask(const DiskSaveQuestion& question, QWidget* parent);

  DiskSaveChoice Choice() const;

  QRadioButton* SelectedButton() const { return m_selected; }
  QRadioButton* AllButton() const { return m_all; }
  QComboBox* GeometryBox() const { return m_geometry; }  // null for an existing image
  QLineEdit* VolumeField() const { return m_volume; }    // null for an existing image
  QCheckBox* ReplaceBox() const { return m_replace; }
  QLabel* ProblemLabel() const { return m_problem; }
  QPushButton* OkButton() const { return m_ok; }

 private:
  // OK waits for a volume name the TI takes; the line under it says why not.
  void CheckVolume();

  QRadioButton* m_selected = nullptr;
  QRadioButton* m_all = nullptr;
  QComboBox* m_geometry = nullptr;
  QLineEdit* m_volume = nullptr;
  QCheckBox* m_replace = nullptr;
  QLabel* m_problem = nullptr;
  QPushButton* m_ok = nullptr;
};

}  // namespace tavlin
