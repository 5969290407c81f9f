#pragma once
/// The rows of the log window as a table model: one row per line of the file
/// list, with the Name, Status, Progress and Processing-time columns the
/// run-log reader keeps.
#include "logwindow/run_log_reader.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <string>
#include <vector>

namespace tv {

class TLogRows : public QAbstractTableModel {
    Q_OBJECT
public:
    /// A row's item is 28 high with 2 above and 2 below it.
    static constexpr int kItemHeight = 28;
    static constexpr int kRowPitch = kItemHeight + 4;
    static constexpr int kColumns = 4;

    using QAbstractTableModel::QAbstractTableModel;

    /// One row per list line, named by the line's file name, its whole path
    /// as the hint; the columns follow `reader`, which outlives the rows or
    /// is taken away by the next reset.
    void reset(const std::vector<std::string>& lines, const TRunLogReader* reader);
    /// The translated status words; every row shows them anew.
    void set_texts(const TLogTexts& texts);
    const TLogTexts& texts() const { return texts_; }
    void set_header(int column, const QString& text);
    /// The reader changed the row's columns.
    void row_changed(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<QString> names_, hints_;
    const TRunLogReader* reader_ = nullptr;
    TLogTexts texts_;
    std::array<QString, kColumns> header_;
};

} // namespace tv
