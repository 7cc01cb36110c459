#pragma once

#include <QKeyEvent>

#include <optional>

// Editors in which Tab types a tab are left with Ctrl+Tab (forward) and Ctrl+Shift+Tab
// (backward), as in the platform's rich edit controls. The direction a key press asks for:
// true forward, false backward; nothing for any other key.
inline std::optional<bool> focusStepOf(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    if (!(modifiers & Qt::ControlModifier) || (modifiers & Qt::AltModifier))
        return std::nullopt;
    if (key.key() == Qt::Key_Backtab || (key.key() == Qt::Key_Tab && (modifiers & Qt::ShiftModifier)))
        return false;
    if (key.key() == Qt::Key_Tab)
        return true;
    return std::nullopt;
}
