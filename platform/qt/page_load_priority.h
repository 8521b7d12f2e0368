#pragma once
// Pages the user asked for load first. A Flash player page started together with a browser page
// (the banners and the home page at start-up) shares the renderer with it, and Ruffle's start
// (compiling its WebAssembly) would hold the page up; so players wait until no browser page is
// loading, or at most kPlayerHoldMs.
#include <functional>

class QObject;

namespace qm::qt {

inline constexpr int kPlayerHoldMs = 2000;

// A browser view has started / finished loading a page (the key identifies the view).
void notePageLoading(const QObject* view, bool loading);

// Runs the task once no browser page is loading (checked after the current event, so that a page
// set right after the player counts), or after kPlayerHoldMs. Nothing runs if the context is gone.
void whenPagesLoaded(QObject* context, std::function<void()> task);

}  // namespace qm::qt
