#pragma once
/// The drop-down loading panel: the reading-option pages that matter for the
/// files in the list, borrowed from the reading-options dialog.
#include "frontend/settings/option_host_panel.h"

namespace frontend {

class TfLoadingSettings;

class TfLoadingPanel : public TOptionHostPanel {
    Q_OBJECT
public:
    TfLoadingPanel(QWidget* owner, TfLoadingSettings* form);

protected:
    QStackedWidget* pages() const override;
    QWidget* page_home() const override;
    void read_pages() override;
    void write_pages() override;
    void show_form(int page) override;
    void place() override;
    void return_pages() override;

private:
    TfLoadingSettings* form_;
};

/// The drop-down saving panel: the saving-settings pages that matter for the
/// chosen output format, borrowed from the saving-settings window.
class TfAdditional;

class TfAdditionalPanel : public TOptionHostPanel {
    Q_OBJECT
public:
    TfAdditionalPanel(QWidget* owner, TfAdditional* form);

protected:
    QStackedWidget* pages() const override;
    QWidget* page_home() const override;
    void read_pages() override;
    void write_pages() override;
    void show_form(int page) override;
    void place() override;
    void return_pages() override;

private:
    TfAdditional* form_;
};

} // namespace frontend
