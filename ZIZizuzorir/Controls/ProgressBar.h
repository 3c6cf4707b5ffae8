#pragma once
// VX::LProgressBar ("Framework.ProgressBar"): shows a task's progress (its value, 0..1, seen
// through the range 0..100 as a percentage) by the width of its "activeOverlay" panel and the
// percentage in its "percentCompleteLabel"; while its owner has the estimate on, its
// "timeRemainingLabel" shows the time left at the average rate since the estimate started,
// worded with the application's string table's "HOURS_SINGULAR", "HOURS_PLURAL", "MINUTES_SINGULAR",
// "MINUTES_PLURAL", "SECONDS_SINGULAR", "SECONDS_PLURAL" and "REMAINING". It draws nothing
// itself.
//
// A skin without the panel and both labels is refused: Initialize fails and the bar then does
// nothing.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/Panel.h"

namespace VX
{
class LProgressBar : public LHandlingControl<LProgressBar, LControl>
{
public:
    using LHandlingControl::LHandlingControl;
    ~LProgressBar() override;

    // The overlay's width and the percentage; with the estimate on, a new remaining time when
    // progress was made since the last mark; the estimate ends at 1.
    void UpdateValueDisplay() override;
    // Binds the parts and the texts; value 0 in the range 0..100. E_FAIL without the three
    // parts.
    HRESULT Initialize() override;
    // Not focusable; shows the value.
    void PostInitialize() override;

    // Shows the time label with the seconds worded as hours, minutes and seconds remaining.
    virtual void SetRemainingTime(int32_t seconds);
    // Starts the estimate from now and the current progress; stops it. The same state again
    // changes nothing.
    virtual void SetEstimating(bool on);

    bool IsEstimating() const { return mEstimating; }

private:
    enum Word
    {
        kHoursSingular,
        kHoursPlural,
        kMinutesSingular,
        kMinutesPlural,
        kSecondsSingular,
        kSecondsPlural,
        kRemaining,
        kWordCount
    };
    // The application's clock in seconds; 0 without an application.
    static double Now();

    RCPtr<LPanel> mOverlay;
    RCPtr<LLabel> mTimeLabel;
    RCPtr<LLabel> mPercentLabel;
    StringW mWords[kWordCount];
    double mStartTime = 0;
    double mStartFraction = 0;
    double mMarkTime = 0;
    double mMarkFraction = 0;
    bool mEstimating = false;
};
}
