/*
 * Chooses between the FLTK backend and a headless one for windows and notices. VEXA_UI set exactly
 * to "headless" forces the headless path; otherwise FLTK's ability to reach a display decides.
 * Notices raised without a display are kept under a mutex until takeHeadlessNotices collects them.
 */
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/ui/ui.h"

namespace ui {

std::unique_ptr<Window> createFltkWindow(WindowHandler& handler);    // fltk.cpp
bool fltkDisplayAvailable();                                         // fltk.cpp
void fltkNotice(const std::string& title, const std::string& text);  // fltk.cpp

namespace {
std::mutex noticesMutex;
std::vector<std::string> headlessNotices;  // under noticesMutex
}  // namespace

bool displayAvailable() {
    const char* forced = std::getenv("VEXA_UI");
    if (forced != nullptr && std::string_view(forced) == "headless") return false;
    return fltkDisplayAvailable();
}

std::unique_ptr<Window> createWindow(WindowHandler& handler, Backend backend) {
    if (backend != Backend::headless && displayAvailable()) {
        // A window FLTK fails to create falls back to a headless one.
        if (auto w = createFltkWindow(handler)) return w;
    }
    return createHeadlessWindow(handler);
}

void showNotice(const std::string& title, const std::string& text) {
    if (displayAvailable()) {
        fltkNotice(title, text);
        return;
    }
    std::lock_guard lock(noticesMutex);
    // Only the text is kept; the title is dropped.
    headlessNotices.push_back(text);
}

std::vector<std::string> takeHeadlessNotices() {
    std::lock_guard lock(noticesMutex);
    // Empties the list, so each notice is returned once.
    return std::exchange(headlessNotices, {});
}

}  // namespace ui
