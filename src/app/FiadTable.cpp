#include "FiadTable.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <algorithm>

#include "Dialogs.h"
#include "basic/FiadFacts.h"
#include "fiad/FiadList.h"

namespace tavlin {

FiadTableModel::FiadTableModel(const FiadList& list, const QHash<QString, FiadOrigin>& origins,
                               const QSet<QString>& unsaved, const QSet<QString>& written,
                               QObject* parent)
    : QAbstractTableModel(parent),
      m_list(list),
      m_origins(origins),
      m_unsaved(unsaved),
      m_written(written) {}

void FiadTableModel::Reload() {
  beginResetModel();
  // Read once per change: a paint asks for every cell again and again.
  m_rows.clear();
  for (int row = 0; row < static_cast<int>(m_list.m_items.size()); ++row) {
    Row texts;
    for (int column = 0; column < kColumns; ++column)
      texts[static_cast<size_t>(column)] = ReadText(row, column);
    m_rows.push_back(std::move(texts));
  }
  endResetModel();
}

int FiadTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int FiadTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QString FiadTableModel::Text(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= kColumns) return {};
  return m_rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

QString FiadTableModel::ReadText(int row, int column) const {
  const std::string& item = m_list.m_items[static_cast<size_t>(row)];
  const QString name = ToDisplay(TrimRight(item));
  if (column == kName) return ToDisplay(item);
  const auto origin = m_origins.constFind(name);
  if (column == kFrom) return origin == m_origins.constEnd() ? QString() : origin->m_from;
  if (column == kBad) {
    return origin == m_origins.constEnd() || origin->m_bad < 0 ? QString()
                                                               : QString::number(origin->m_bad);
  }
  if (column == kSaved) {
    if (m_unsaved.contains(name)) return QStringLiteral("not saved");
    const bool inFile = origin != m_origins.constEnd() &&
                        (origin->m_from.startsWith(QStringLiteral("FIAD file ")) ||
                         origin->m_from.startsWith(QStringLiteral("disk image ")));
    return m_written.contains(name) || inFile ? QStringLiteral("saved") : QString();
  }
  const int slot = FindSlotByName(m_list, item);
  if (slot < 0) return {};
  const Fiad& fiad = m_list.m_slots[static_cast<size_t>(slot)].m_fiad;
  switch (column) {
    case kType:
      return QString::fromStdString(FiadKindText(fiad));
    case kSize:
      return QString::number(FiadByteCount(fiad));
    case kRecords:
      return QString::number(FiadRecordCount(fiad));
    default:
      return {};
  }
}

QVariant FiadTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole) return Text(index.row(), index.column());
  if (role == Qt::EditRole && index.column() == kName) {
    return Text(index.row(), kName);
  }
  if (role == Qt::TextAlignmentRole &&
      (index.column() == kSize || index.column() == kRecords || index.column() == kBad)) {
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role == Qt::ToolTipRole && index.column() == kName) {
    return QStringLiteral("F2 renames the FIAD; Delete removes it (Ctrl+Z brings it back).");
  }
  return {};
}

QVariant FiadTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) {
    static const char* const kTitles[kColumns] = {"Name", "Type", "Size", "Records",
                                                  "BAD",  "From", "Saved"};
    return section >= 0 && section < kColumns ? QString::fromLatin1(kTitles[section]) : QString();
  }
  if (role == Qt::ToolTipRole) {
    static const char* const kTips[kColumns] = {
        "The FIAD's name (at most 10 characters).",
        "TI BASIC, Extended BASIC, protected, or the file type a TI catalogue shows.",
        "The bytes the file's header counts.",
        "The 64-byte tape records of a program, the records of a data file.",
        "Records read BAD from the recording.",
        "The recording (and where on it the file ends), disk image or text it came from.",
        "Whether the FIAD has been written to a file since it was decoded."};
    return section >= 0 && section < kColumns ? QString::fromLatin1(kTips[section]) : QString();
  }
  return {};
}

Qt::ItemFlags FiadTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (index.isValid() && index.column() == kName) flags |= Qt::ItemIsEditable;
  return flags;
}

bool FiadTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != kName || role != Qt::EditRole || !m_rename) {
    return false;
  }
  return m_rename(index.row(), value.toString());
}

FiadTable::FiadTable(FiadTableModel* model, QWidget* parent) : QTreeView(parent), m_model(model) {
  setModel(model);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::EditKeyPressed);
  header()->setStretchLastSection(true);
  header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void FiadTable::setCurrentRow(int row) {
  if (row < 0 || row >= count()) {
    clearSelection();
    return;
  }
  setCurrentIndex(m_model->index(row, 0));
  selectionModel()->select(m_model->index(row, 0),
                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::vector<int> FiadTable::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void FiadTable::SelectRows(const std::vector<int>& rows) {
  QItemSelection selection;
  for (const int row : rows) {
    if (row >= 0 && row < count()) {
      selection.select(m_model->index(row, 0), m_model->index(row, FiadTableModel::kColumns - 1));
    }
  }
  if (!rows.empty() && rows.front() >= 0 && rows.front() < count()) {
    selectionModel()->setCurrentIndex(m_model->index(rows.front(), 0),
                                      QItemSelectionModel::NoUpdate);
  }
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

}  // namespace tavlin
