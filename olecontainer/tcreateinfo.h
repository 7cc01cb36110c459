#pragma once

#include "platform/ole/ole_picture.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QMimeData;

// What object TOleContainer::CreateObject makes.
struct TCreateInfo {
    // 0 new object of a class, 1 embedded from a file, 2 link to a file, 3 embedded from a data
    // object, 4 link from a data object. The stand-in has servers for none of the classes, so
    // only kinds 1 and 3 can succeed.
    int CreateKind = 0;
    bool ShowAsIcon = false;
    std::optional<OlePicture> IconPicture;
    QByteArray ClassId;                  // kind 0
    QString FileName;                    // kinds 1 and 2
    const QMimeData* DataObject = nullptr; // kinds 3 and 4; not owned
};
