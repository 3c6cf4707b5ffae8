/*
 * Shows a value of 0..1 as the width of an overlay panel and as a percentage text, and can word an
 * estimate of the time left. Initialize binds the three parts and loads the words.
 * UpdateValueDisplay then works from mValue and, while mEstimating is set, measures progress
 * against the start and the mark that SetEstimating recorded. It hands the resulting seconds to
 * SetRemainingTime, which builds the text.
 */
#include "ZIZizuzorir/Controls/ProgressBar.h"

#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/Controls/PartSizing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VX
{
namespace
{
const WCHAR* const kWordIds[] = {u"HOURS_SINGULAR",   u"HOURS_PLURAL",   u"MINUTES_SINGULAR", u"MINUTES_PLURAL",
                                 u"SECONDS_SINGULAR", u"SECONDS_PLURAL", u"REMAINING"};

// The text of the id in the environment's framework string table; empty when it has none.
StringW ApplicationText(const WCHAR* id)
{
    StringW text;
    const RCPtr<LStringTable>& table = GetControlEnvironment().GetFrameworkStringTable();
    if (!table || !table->GetString(id, text))
        return StringW();
    return text;
}
}

LProgressBar::~LProgressBar()
{
    mTimeLabel = nullptr;
    mPercentLabel = nullptr;
    mOverlay = nullptr;
    mNotificationHandler = nullptr;
}

double LProgressBar::Now()
{
    return GetControlEnvironment().GetTime();
}

HRESULT LProgressBar::Initialize()
{
    HRESULT result = LControl::Initialize();
    mNotificationHandler = new LNotificationHandler<LProgressBar>(this);
    mOverlay = GetPart<LPanel>(u"activeOverlay");
    mTimeLabel = GetPart<LLabel>(u"timeRemainingLabel");
    mPercentLabel = GetPart<LLabel>(u"percentCompleteLabel");
    // Every value change sizes the overlay and sets both texts: a skin without them is no
    // progress bar.
    if (!mOverlay || !mTimeLabel || !mPercentLabel)
    {
        mOverlay = nullptr;
        mTimeLabel = mPercentLabel = nullptr;
        return E_FAIL;
    }
    // Stays hidden until SetRemainingTime has a time to show.
    mTimeLabel->SetVisible(false);
    // kWordIds has to keep the order of the enum Word: the same index picks the id here and the
    // word in SetRemainingTime.
    for (int32_t word = 0; word < kWordCount; ++word)
        mWords[word] = ApplicationText(kWordIds[word]);
    SetValue(0.0);
    SetValueRange(0.0, 100.0, 0);
    return result;
}

void LProgressBar::PostInitialize()
{
    SetNotFocusable(true);
    UpdateValueDisplay();
}

void LProgressBar::UpdateValueDisplay()
{
    // Initialize keeps all three parts or none, so this one test covers the percentage label too.
    if (!mOverlay)
        return;
    // A value of 0.25 in a bar 200 wide gives an overlay of 50 and the percentage 25.
    const double percent = mValue * 100;
    SizePart(*mOverlay, 0, RoundLayout(mRect.width * percent / 100));
    mPercentLabel->SetText(StringW::FromDouble(percent, 0));
    if (!mEstimating)
        return;
    const double now = Now(), fraction = mValue;
    // A value that has not passed the mark leaves the old text standing. The mark is never earlier
    // than the start, so the time divided by below is above zero.
    if (fraction - mMarkFraction > 0 && now - mMarkTime > 0)
    {
        // The average since the start: going from 0.2 at 10 s to 0.5 at 16 s is 0.05 a second, so
        // the other 0.5 takes 10 s.
        const double rate = (fraction - mStartFraction) / (now - mStartTime);
        if (now - mMarkTime > 1.0)
        {
            mMarkFraction = fraction;
            mMarkTime = now;
        }
        // A rate barely above nothing estimates more seconds than the counter holds.
        const double seconds = RoundLayout((1 - fraction) / rate);
        // std::clamp lets a NaN through and converting one to an integer is undefined, so it is
        // caught first.
        SetRemainingTime(std::isnan(seconds) ? 0 : int32_t(std::clamp(seconds, double(INT32_MIN), double(INT32_MAX))));
    }
    if (fraction >= 1.0)
        mEstimating = false;
}

void LProgressBar::SetRemainingTime(int32_t seconds)
{
    if (!mTimeLabel)
        return;
    mTimeLabel->SetVisible(true);
    int32_t hours = 0, minutes = 0, secs = 0;
    // A negative time leaves all three at 0 and reads as 0 seconds.
    if (seconds > 0)
    {
        hours = seconds / 3600;
        minutes = seconds % 3600 / 60;
        secs = seconds % 60;
    }
    const StringW blank(u" ");
    StringW text;
    // Zero takes the plural: 3605 seconds give 1 hour, 0 minutes and 5 seconds.
    auto add = [&](int32_t count, Word singular, Word plural) {
        text += StringW::FromInt(count) + blank + mWords[count == 1 ? singular : plural] + blank;
    };
    if (seconds != 0)
    {
        if (hours > 0)
        {
            add(hours, kHoursSingular, kHoursPlural);
            if (minutes == 0)
                add(0, kMinutesSingular, kMinutesPlural);
        }
        if (minutes > 0)
            add(minutes, kMinutesSingular, kMinutesPlural);
    }
    add(secs, kSecondsSingular, kSecondsPlural);
    mTimeLabel->SetText(text + mWords[kRemaining]);
}

void LProgressBar::SetEstimating(bool on)
{
    if (on == mEstimating)
        return;
    mEstimating = on;
    if (on)
    {
        // With the mark at the start, the first estimate waits for progress made from here on.
        mStartTime = mMarkTime = Now();
        mStartFraction = mMarkFraction = mValue;
    }
}
}
