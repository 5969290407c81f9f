#pragma once
/// Ombrel8's windows: the form that asks why the user uninstalls and posts
/// the answer, and the drop-down list of ready-made reasons.
#include "feedback/feedback_post.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace tv {

/// The product picture on the left of the form, drawn so that it stays sharp
/// at every scale.
class TBanner : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override;
};

/// The arrow of the reason box's drop-down part.
class TDropArrow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override;
};

/// The reason list: borderless, one clickable row per reason.
class TfPopupIssue : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 26;
    static const std::array<const char*, 9> kReasons;

    explicit TfPopupIssue(QWidget* owner);

    QFrame AddFiles{this};
    std::array<QPushButton, 9> labels;  ///< Label1 .. Label9

signals:
    void chosen(const QString& reason);

public slots:
    /// Shared by every reason row: hands its text over and closes the list.
    void Label1Click();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QVBoxLayout outer_{this};
    QVBoxLayout rows_{&AddFiles};
};

class TfUninstall : public QWidget {
    Q_OBJECT
public:
    /// Width of the reason box's drop-down part, at its right end.
    static constexpr int kDropWidth = 28;
    static constexpr int kCommentLimit = 1024;

    TfUninstall();
    ~TfUninstall() override;

    int res = 1;  ///< the exit code: 0 once Uninstall was pressed
    std::string url1, issue1, email1, comment1;
    std::vector<std::string> Memo2;  ///< the form lines to post, "name=value"
    long post_timeout_ms = 15000;    ///< the longest wait for the post

    TBanner Image1{this};
    QFrame Rectangle1{this};
    QLabel Label16{"We are sorry to see you go :-(", &Rectangle1};
    QLabel Label10{"How do you think we could make Tervalon better?", &Rectangle1};
    QLabel Label1{"We would love to hear from you.", &Rectangle1};
    QLabel Label2{"The main issue:", &Rectangle1};
    QLineEdit Edit2{&Rectangle1};
    QLabel Label7{"(Please type in or select)", &Edit2};
    TDropArrow Edit2Arrow{&Edit2};
    QLabel Label3{"Your email:", &Rectangle1};
    QLineEdit Edit1{&Rectangle1};
    QLabel Label4{"Your email address is optional, but providing it allows us to respond -", &Rectangle1};
    QLabel Label5{"perhaps with a solution to your issue.", &Rectangle1};
    QLabel Label6{"Comments:", &Rectangle1};
    QPlainTextEdit Memo1{&Rectangle1};
    QPushButton AdvUninstall{"Uninstall", this};
    TfPopupIssue fPopupIssue{this};

signals:
    /// The window closed; the program ends with `res`.
    void finished(int res);

public slots:
    void AdvUninstallClick();
    void Edit2Enter();
    void Edit2Exit();
    /// Opens the reason list under the reason box.
    void show_issue_list();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void post_done();

    QGridLayout content_{&Rectangle1};
    std::unique_ptr<QThread> post_thread_;
    TPostResult post_result_;
    std::unique_ptr<QMessageBox> message_;
};

} // namespace tv
