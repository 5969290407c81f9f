#pragma once
/// The watch-folder wizard `TfNewFolder`: four pages that collect the watched
/// folder and its masks, the output folder, the output format with its
/// settings, an optional action chain and a log file. While it is open the
/// front end's settings model holds the item's settings; every way of
/// closing gives the model back as it was.
#include "frontend/settings/automation_lists.h"

#include <QDialog>
#include <QFrame>

#include <memory>

class QCheckBox;
class QMimeData;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace frontend {

class TItemSettingsControls;

/// A dashed area that takes one folder dropped from the file manager (the
/// first item, when it is an existing folder) and reports a double click.
class TFolderDropArea : public QFrame {
    Q_OBJECT
public:
    explicit TFolderDropArea(QWidget* parent, const QString& name);
    /// The folder a drop of that data would give; empty when it is refused.
    static QString dropped_folder(const QMimeData* data);

signals:
    void folder_dropped(const QString& folder);
    void double_clicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class TfNewFolder : public QDialog {
    Q_OBJECT
public:
    explicit TfNewFolder(QWidget* owner);
    ~TfNewFolder() override;

    /// Centres the wizard over the main window and selects page 1.
    void init_view();
    /// The opening steps: the settings model kept and reset, the pages reset;
    /// in edit mode `edit_item` is loaded.
    void FormShow();

    void load_source_folder(const QString& folder);
    void load_output_folder(const QString& folder);
    void load_act(const std::string& file);
    void load_settings();
    /// The number of characters of `text` that fit `max_width` pixels in the
    /// folder buttons' font (at least 9 are kept).
    int get_length_to_fit(const QString& text, int max_width) const;

    /// Page navigation; `page` counts from 1.
    int page() const;
    void NextClick();
    void BackClick();
    /// The save button: writes the item's snapshot and closes confirmed.
    void SaveClick();

    // Fields.
    bool new_ = true;
    bool ok1 = false;
    TWatchEntry edit_item;   ///< edit mode: the entry to change
    TWatchEntry results;     ///< after a confirmed end: the entry for the list
    QString Button1Text, Button7Text;
    std::unique_ptr<TItemSettingsSession> session;

    // Controls.
    QStackedWidget* Pages = nullptr;
    QLabel* lbPageTitle = nullptr;
    // Page 1.
    TFolderDropArea* SourceArea = nullptr;
    QPushButton* Button1 = nullptr; ///< "Select folder"
    QLabel *lbSourceDrop = nullptr, *SourceIcon = nullptr, *lbSourcePath = nullptr;
    QCheckBox* cbReadSubfolders = nullptr;
    QCheckBox* cbAllFiles = nullptr; ///< "Process all files in the folder"
    // Page 2.
    QLineEdit *edMask = nullptr, *edExMask = nullptr, *edExSubfolders = nullptr;
    // Page 3.
    TFolderDropArea* OutputArea = nullptr;
    QPushButton* Button7 = nullptr; ///< "Select output folder"
    QLabel *lbOutputDrop = nullptr, *OutputIcon = nullptr, *lbOutputPath = nullptr;
    QPushButton* btSavingSettings = nullptr;
    // Page 4.
    TItemSettingsControls* Controls = nullptr;
    QCheckBox* cbWriteLog = nullptr; ///< "Create log file (.txt)"
    QLineEdit* edLog = nullptr;
    QPushButton* btLog = nullptr;
    // Below the pages.
    QPushButton *btBack = nullptr, *btNext = nullptr, *btSave = nullptr, *btCancel = nullptr;

    /// Whether Next has its inactive look.
    bool next_inactive() const { return next_inactive_; }
    /// The full folders behind the two folder buttons.
    QString source_folder() const { return source_folder_; }
    QString output_folder() const { return output_folder_; }

    /// Every way of closing: the settings model is given back.
    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void go_to(int page);
    void set_next_active(bool active);
    void shake(QWidget* w);
    void choose_source();
    void choose_output();
    void reset_folder_display(QPushButton* b, const QString& caption, QLabel* drop, QLabel* icon, QLabel* path);
    void show_folder(QPushButton* b, TFolderDropArea* area, const QString& folder, QLabel* drop, QLabel* icon,
                     QLabel* path);

    QString source_folder_, output_folder_;
    bool next_inactive_ = true;
    QTimer* shake_timer_ = nullptr;
    QWidget* shaking_ = nullptr;
    int shake_step_ = 0, shake_x_ = 0;
};

} // namespace frontend
