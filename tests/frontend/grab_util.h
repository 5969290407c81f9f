#pragma once
// Windows grabbed to PNG under the build's grabs/ folder, named by the
// program's prefix (TERVALON_GRAB_PREFIX), what they show and the scale of the
// run (QT_SCALE_FACTOR), for a person to look at.
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>

inline QString grab_file(const QString& what)
{
    QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    if (scale.isEmpty())
        scale = "1";
    std::filesystem::create_directories(TERVALON_GRAB_DIR);
    return QStringLiteral(TERVALON_GRAB_DIR "/" TERVALON_GRAB_PREFIX "_%1_x%2.png").arg(what, QString::fromLatin1(scale));
}

/// Saves the grab, drawn at the window's device pixel ratio, and gives it back.
inline QImage grab(QWidget& w, const QString& what)
{
    const QPixmap shot = w.grab();
    EXPECT_EQ(shot.size(), (QSizeF(w.size()) * w.devicePixelRatioF()).toSize()) << what.toStdString();
    EXPECT_TRUE(shot.save(grab_file(what))) << grab_file(what).toStdString();
    return shot.toImage();
}
