#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

class TADODataSet;

// The result grid's model over a tab's record set: one row per visible
// record (after sort and filter), one column per field. Cells are read on
// demand by visible position, so a million-row result costs the grid
// nothing until rows are shown, and the data set's current record is
// never moved by painting.
class TQueryResultModel : public QAbstractTableModel {
public:
  explicit TQueryResultModel(QObject* aParent = nullptr);

  // The record set shown (borrowed; null shows nothing). Call again, or
  // Reload, after the set was opened, closed, sorted or filtered.
  void SetDataSet(const TADODataSet* aDataSet);
  void Reload();
  const TADODataSet* DataSet() const { return mDataSet; }

  // Writes one cell (visible position, field) and answers whether it was
  // kept. While one is set, cells other than blobs are editable and a
  // setData goes through it, unless its text is the one the cell shows:
  // that writes nothing (NULL stays NULL, a value shown shorter than it is
  // keeps its digits); none (the default) keeps the grid read-only.
  using TCellEditor = std::function<bool(int aPosition, int aField, const QVariant& aValue)>;
  void SetEditor(TCellEditor aEditor) { mEditor = std::move(aEditor); }
  bool Editable() const { return static_cast<bool>(mEditor); }

  int rowCount(const QModelIndex& aParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& aParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& aIndex, int aRole = Qt::DisplayRole) const override;
  QVariant headerData(int aSection, Qt::Orientation aOrientation,
                      int aRole = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& aIndex) const override;
  bool setData(const QModelIndex& aIndex, const QVariant& aValue, int aRole = Qt::EditRole) override;

private:
  const TADODataSet* mDataSet = nullptr;
  int mRows = 0;
  int mColumns = 0;
  QStringList mNames;
  QList<int> mAlignments;
  QList<bool> mBlob;
  TCellEditor mEditor;
};
