// What the panel's start-up leaves until its main window is on the screen:
// the work runs once, right after the window's first paint (the window is
// then mapped and drawn), so that it holds back neither.
#pragma once

#include <functional>

class QWidget;

namespace vantrel::ui {

// Runs work once, from the event loop, after window has painted for the
// first time. Nothing runs if window goes away first.
void AfterFirstPaint(QWidget* window, std::function<void()> work);

}  // namespace vantrel::ui
