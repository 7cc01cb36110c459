#pragma once

#include <QString>

// Whether both paths name the same file or folder on the same device, whatever links either
// passes through; false when either cannot be looked up.
bool isSameFile(const QString& first, const QString& second);
