// Runs work once a widget's first frame is on screen, so start-up can put off what that
// frame does not need.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace orv {

// Calls `then` once, from the event loop, after `widget`'s first paint, or after `fallback`
// when one is given and no paint comes first (a window that is never exposed). Nothing
// happens when the widget is gone first.
void runAfterFirstPaint(QWidget* widget, std::function<void()> then,
                        std::optional<std::chrono::milliseconds> fallback = std::nullopt);
// Calls `then` once, as `widget` starts its first paint (for timestamps: the frame is on
// screen a few milliseconds later).
void runAtFirstPaint(QWidget* widget, std::function<void()> then);

}  // namespace orv
