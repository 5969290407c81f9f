#pragma once
/// The hidden window whose labels hold the texts shown at run time (step
/// titles, units, tips), so that language files translate them like any
/// other window's (`uLangStrings`). Created with the program's windows and
/// never shown.
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <array>

namespace frontend {

/// A flowing row of tip labels; one click on it opens the settings page its
/// link label names.
class TTipPanel : public QWidget {
    Q_OBJECT
public:
    TTipPanel(QWidget* parent, const QString& name);
signals:
    void clicked();
    void entered();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
};

class TfLangStrings : public QWidget {
    Q_OBJECT
public:
    TfLangStrings();
    ~TfLangStrings() override;

    /// The label of that name ("Label17"); never null for the names the
    /// window is designed with.
    QLabel* label(const QString& name) const;
    /// Its text, or the name when there is no such label.
    QString text(const QString& name) const;

    std::array<TTipPanel*, 6> FlowLayout{};

    void FormCreate();
    void FlowLayout1Click();
    void FlowLayout2Click();
    void FlowLayout3Click();
    void FlowLayout4Click();
    void FlowLayout5Click();
    void FlowLayout1MouseEnter();
};

/// The one instance while it exists.
extern QPointer<TfLangStrings> fLangStrings;

} // namespace frontend
