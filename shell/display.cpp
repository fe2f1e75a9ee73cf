/*
 * Defines the one shared MainWindow and the locked DisplayText accessors. Any thread writes an
 * atomic or a DisplayText and then calls invalidate, which reaches the window only once the
 * application has stored a pointer to it. resetRunFields brings the run's display fields back to
 * their start values between runs and asks for one full repaint.
 */
#include "shell/display.h"

#include <utility>

MainWindow mainWindow;

void DisplayText::set(std::string text) {
    // The lock covers the move, so a concurrent get() on the GUI thread sees either the old string
    // or the new one, never a half-written one.
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
}

std::string DisplayText::get() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the painter can use the text after the lock is released.
    return text_;
}

bool DisplayText::empty() const {
    std::lock_guard lock(mutex_);
    return text_.empty();
}

MainWindow::MainWindow() { ready.exchange(true); }

MainWindow::~MainWindow() = default;

void MainWindow::invalidate() {
    // The pointer is loaded once, so a window cleared at the same moment is either used whole or
    // skipped. A null pointer makes the call do nothing.
    if (ui::Window* w = window.load()) w->invalidate();
}

void MainWindow::invalidate(const ui::Rect& r) {
    if (ui::Window* w = window.load()) w->invalidate(r);
}

void MainWindow::resetRunFields() {
    {
        // The status fields are cleared together under statusMutex. That lock is released before
        // the display texts are cleared, because each DisplayText takes its own leaf lock.
        std::lock_guard lock(statusMutex);
        statusText.clear();
        heldErrorText.clear();
        secondsCounter = 0;
        shownAt = 0;
    }
    for (DisplayText* t : {&userAircraftText, &airportSourceText, &airportFileText, &qualityText, &simulatorText,
                           &feedText, &userStandText, &objectIdText})
        t->clear();
    // -1 is the start value of both park figures, the same as their initializers.
    staticParkFigure = -1.0f;
    liveParkFigure = -1.0f;
    // statisticsRow and ready are not in this reset and keep their current values.
    for (auto* c : {&liveCount, &simaddonAirportCount, &thirdpAirportCount, &liveryCount, &parkedLiveCount,
                    &parkedStaticCount, &standCount})
        c->store(0);
    addonAirportsCounted = false;
    trafficWeek = 0;
    parkingPercentageShown = 0;
    qnh = 0;
    wantedParkedCount = 0;
    minutesToRenewal = 0;
    updateCount = 0;
    airportFileMark = false;
    feedLampOff = true;
    feedLoggedIn = false;
    airportReady = false;
    simConnected = false;
    flightRunning = false;
    // These three flags restart as true, matching their declarations; the other flags restart as
    // false.
    userModelKnown = true;
    simaddonCurrent = true;
    staticPlanningMark = false;
    reservedStandValid = false;
    timeShiftEnabled = true;
    trafficLampState = 3;
    weatherLampState = 3;
    // A single whole-window repaint after every field has changed, instead of one per field.
    invalidate();
}
