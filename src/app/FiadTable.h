#pragma once
// The FIAD list as a table: one row per FIAD of the session's list, newest
// first, in the columns Name (the text the list has always shown), Type,
// Size, Records, BAD, From and Saved ("not saved" for a decoded FIAD never
// written, "saved" once written or when it came from a FIAD file or a disk
// image, empty for a program text or a Debug capture not written yet). The model reads the
// session's list and what the main window noted about each FIAD (where it came from, whether it was
// saved); it is rebuilt whenever the list changes. F2 edits a name in place; the window decides
// whether the new name is taken.

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QString>
#include <QTreeView>
#include <array>
#include <functional>
#include <vector>

namespace tavlin {

struct FiadList;

// Where a FIAD came from, as the From and BAD columns show it.
struct FiadOrigin {
  QString m_from;  // "SIDEA.wav at 1:23", "disk image GAMES.dsk", "text RACE.txt", ...
  int m_bad = -1;  // records read BAD; -1: not read from a recording
};

class FiadTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kName, kType, kSize, kRecords, kBad, kFrom, kSaved, kColumns };

  // The window's answer to a name typed in place: true when it was taken.
  using RenameHook = std::function<bool(int row, const QString& name)>;

  // `unsaved`: decoded and never written; `written`: written in this session.
  FiadTableModel(const FiadList& list, const QHash<QString, FiadOrigin>& origins,
                 const QSet<QString>& unsaved, const QSet<QString>& written,
                 QObject* parent = nullptr);
  void SetRenameHook(RenameHook hook) { m_rename = std::move(hook); }
  // The list changed: every row is read again.
  void Reload();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // A cell's text as the table shows it.
  QString Text(int row, int column) const;

 private:
  using Row = std::array<QString, kColumns>;
  QString ReadText(int row, int column) const;

  const FiadList& m_list;
  std::vector<Row> m_rows;  // the texts as read at the last Reload
  const QHash<QString, FiadOrigin>& m_origins;
  const QSet<QString>& m_unsaved;
  const QSet<QString>& m_written;
  RenameHook m_rename;
};

class FiadTable : public QTreeView {
  Q_OBJECT

 public:
  explicit FiadTable(FiadTableModel* model, QWidget* parent = nullptr);

  FiadTableModel* Model() const { return m_model; }
  int count() const { return m_model->rowCount(); }
  // The name of row `row` as the first column shows it.
  QString ItemText(int row) const { return m_model->Text(row, FiadTableModel::kName); }
  // Makes `row` the current and only selected row (-1: none).
  void setCurrentRow(int row);
  // The selected rows, top first.
  std::vector<int> SelectedRows() const;
  // Selects exactly `rows` (the first of them current).
  void SelectRows(const std::vector<int>& rows);

 private:
  FiadTableModel* m_model;
};

}  // namespace tavlin
