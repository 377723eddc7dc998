#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace host {
// A name made fit for a folder of the per-user data: < > : " / \ | ? *
// become "_", trailing blanks and then trailing dots go, at most 255
// characters. An empty result means the name is missing.
QString sanitizeFolderName(const QString& name);

struct DataFolderNames {
    QString company;  // empty: no company level
    QString product;
};
// The two folder levels of the per-user data: the company (when it is
// given) and the product name, else the program file's base name.
DataFolderNames dataFolderNames(const QString& company, const QString& product, const QString& programBaseName);
}  // namespace host
